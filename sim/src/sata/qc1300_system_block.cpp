/*
 * Turns the optional "systemBlock" object of a JSON description into a fixed-size, zero-filled
 * memory image, and separately copies such an image into controller memory. Each named number is
 * narrowed to its slot's width and stored at a fixed offset. The mapping list fills up to 16
 * dwords. Any problem FieldReader records in reason makes the reader return nullopt.
 */
#include "qc1300_system_block.h"

#include <cstring>

#include "common/field_reader.h"

namespace sim::sata {
namespace {

template <class T>
void Put(std::vector<BYTE>& image, std::size_t offset, T value) {
  // memcpy stores the value in host byte order and tolerates unaligned offsets.
  std::memcpy(image.data() + offset, &value, sizeof value);
}

constexpr std::size_t kMappingWords = 16;
constexpr std::size_t kMappingOffset = 0x790;

}  // namespace

std::optional<std::vector<BYTE>> ReadQc1300SystemBlock(const nlohmann::json& description,
                                                       const std::string& path,
                                                       std::string* error) {
  // Without a systemBlock object the result is nullopt and error is left as it was.
  if (!description.is_object() || !description.contains("systemBlock")) return std::nullopt;
  std::string reason;
  FieldReader d(description, path, &reason);
  FieldReader block = d.Child("systemBlock");
  std::vector<BYTE> image(kQc1300SblkBytes, 0);
  image[0xC50] = static_cast<BYTE>(block.Number("channels", 0, 0xFF));
  image[0xC51] = static_cast<BYTE>(block.Number("ces", 0, 0xFF));
  image[0xC53] = static_cast<BYTE>(block.Number("planes", 0, 0xFF));
  Put(image, 0xC5A, static_cast<WORD>(block.Number("mpBlockEnd", 0, 0xFFFF)));
  Put(image, 0xC70, static_cast<DWORD>(block.Number("capacity", 0, 0xFFFFFFFF)));
  Put(image, 0xC78, static_cast<DWORD>(block.Number("vendorWord", 0, 0xFFFFFFFF)));
  Put(image, 0xCF6, static_cast<WORD>(block.Number("remapStart", 0, 0xFFFF)));
  Put(image, 0xEF0, static_cast<WORD>(block.Number("slcStart", 0, 0xFFFF)));
  Put(image, 0xEF2, static_cast<WORD>(block.Number("slcEnd", 0, 0xFFFF)));
  const nlohmann::json& mapping = block.List("mapping");
  // More than 16 entries is an error, and the loop looks at no more than the first 16.
  if (mapping.size() > kMappingWords) block.Fail("mapping", "holds more than 16 words");
  for (std::size_t i = 0; i < mapping.size() && i < kMappingWords && block.Ok(); ++i) {
    if (!mapping[i].is_number_unsigned() || mapping[i].get<ULONGLONG>() > 0xFFFFFFFF) {
      block.Fail("mapping", "entry " + std::to_string(i) + " is not a 32-bit word");
      break;
    }
    Put(image, kMappingOffset + i * 4, mapping[i].get<DWORD>());
  }
  // An earlier message in error is kept; reason fills it only when it is empty.
  if (error != nullptr && error->empty()) *error = reason;
  if (!reason.empty()) return std::nullopt;
  return image;
}

// Copies the image to the address the controller family gives for its SATA system block.
void LoadQc1300SystemBlock(nvme::Controller& controller, const std::vector<BYTE>& image) {
  (void)controller.WriteMemory(controller.Family().sataSystemBlock, image);
}

}  // namespace sim::sata

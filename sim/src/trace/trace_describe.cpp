// One readable line per trace record, for fwsim trace.
#include "sim/trace.h"

namespace sim {

using nlohmann::json;

namespace {
// Returns a string value without its quotes and any other value as its compact JSON text, so
// numbers appear as digits; a missing key gives an empty string, which lets callers concatenate
// fields without checking each one.
std::string Field(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}
}  // namespace

// Starts every line with the record's time and then picks a layout by "type".
std::string Trace::Describe(const json& record) {
  const std::string type = Field(record, "type");
  std::string line = Field(record, "time") + "  ";
  if (type == "io") {
    line += Field(record, "device") + " " + Field(record, "op");
    if (record.contains("code")) line += " " + Field(record, "code");
    if (record.contains("offset")) line += " @" + Field(record, "offset");
    if (record.contains("decoded")) line += " " + Field(record, "decoded");
    line += " in=" + Field(record, "in_size") + " out=" + Field(record, "out_size") +
            " returned=" + Field(record, "returned");
    // A record with no "ok" key counts as failed here.
    line += record.value("ok", false) ? " ok" : " FAILED error=" + Field(record, "error");
    line += "  [" + Field(record, "path") + "]";
  } else if (type == "registry") {
    line += "registry " + Field(record, "op") + " " + Field(record, "key");
    if (record.contains("value")) line += " : " + Field(record, "value");
    line += " -> " + Field(record, "result");
  } else {
    // Any other type prints its remaining fields as one JSON object, minus time and type, which
    // the line already shows, and ms.
    json rest = record;
    rest.erase("time");
    rest.erase("ms");
    rest.erase("type");
    line += type + " " + rest.dump();
  }
  return line;
}

}  // namespace sim

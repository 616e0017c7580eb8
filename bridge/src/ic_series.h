// A bridge chip as the chip table identifies it (bridge_tables.h).
#pragma once

#include <memory>
#include <string>

#include "bridge_tables.h"

// Holds the one record that every getter reads from.
class ICSeries_p {
 public:
  virtual ~ICSeries_p() = default;
  ICSeriesInfo info;
};

class ICSeries {
 public:
  ICSeries();
  // Explicit, so a bare ICSeriesInfo is never turned into a chip without the caller asking.
  explicit ICSeries(const ICSeriesInfo& info);
  ICSeries(const ICSeries& other);
  ICSeries& operator=(const ICSeries& other);
  virtual ~ICSeries();

  [[nodiscard]] ICSeriesInfo get_info() const;
  void get_model(std::string& model) const;
  void get_interface(std::string& interface) const;
  [[nodiscard]] uint32_t get_series() const;

 private:
  // Never null after construction: every constructor makes a part.
  std::unique_ptr<ICSeries_p> p_;
};

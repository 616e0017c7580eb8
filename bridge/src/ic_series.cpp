/*
 * Wraps one chip-table record in a private part that each object owns alone. Copying and
 * assignment copy only the record into the object's existing part. Each getter hands out a copy of
 * a field rather than a reference into the part.
 */
#include "ic_series.h"

ICSeries::ICSeries() : p_(std::make_unique<ICSeries_p>()) {}

ICSeries::ICSeries(const ICSeriesInfo& info) : p_(std::make_unique<ICSeries_p>()) {
  p_->info = info;
}

ICSeries::ICSeries(const ICSeries& other) : ICSeries(other.p_->info) {}

ICSeries& ICSeries::operator=(const ICSeries& other) {
  if (this != &other) p_->info = other.p_->info;
  return *this;
}

ICSeries::~ICSeries() = default;

ICSeriesInfo ICSeries::get_info() const { return p_->info; }
void ICSeries::get_model(std::string& model) const { model = p_->info.model; }
void ICSeries::get_interface(std::string& interface) const { interface = p_->info.interface; }
uint32_t ICSeries::get_series() const { return p_->info.series; }

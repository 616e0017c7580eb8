/*
 * Serves a storage port's requests. An IOCTL_STORAGE_QUERY_PROPERTY for StorageAdapterProperty is
 * answered from the endpoint's own adapter facts, and every other request goes to the drive model
 * the machine keeps under the same key.
 */
#include "storage_descriptors.h"
#include "storage_endpoints.h"

#include "io_answers.h"
#include "sim/drive_model.h"
#include "sim/machine.h"

namespace sim::storage {

PortEndpoint::PortEndpoint(Machine& machine, std::string key, AdapterFacts adapter)
    : machine_(machine), key_(std::move(key)), adapter_(adapter) {}

IoResult PortEndpoint::Handle(const IoRequest& request) {
  if (request.kind == IoRequest::Kind::Ioctl && request.code == IOCTL_STORAGE_QUERY_PROPERTY) {
    STORAGE_PROPERTY_QUERY query{};
    if (InputRecord(request, query) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (query.PropertyId == StorageAdapterProperty)
      return AnswerAdapterProperty(machine_, key_, request, query, adapter_);
  }
  // Property queries for anything other than the adapter also land here, so the model sees them. A
  // model that gives no answer leaves the request unsupported.
  if (DriveModel* model = machine_.Model(key_)) {
    if (auto answer = model->HandlePort(request)) return *answer;
  }
  return Fail(ERROR_INVALID_FUNCTION);
}

}  // namespace sim::storage

// The conversions' library-wide state: the configuration items of the last
// load, the parameter items of a listing run (empty between runs) and the
// erase parameters of the last run that reached them.
#include "convert/Conversions.h"

namespace {

CArray<ConfigItem, const ConfigItem&> configItems;
std::vector<ParameterItem> parameterItems;
EraseParameters eraseParameters;

}  // namespace

CArray<ConfigItem, const ConfigItem&>& ConfigItems() { return configItems; }
std::vector<ParameterItem>& ParameterItems() { return parameterItems; }
EraseParameters& EraseParameterValues() { return eraseParameters; }

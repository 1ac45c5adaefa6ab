#include "Core/Sets/StreamSetConversion.h"

#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/Attributes.h"

#include "Core/Common/Attr.h"

#include <string>
#include <vector>

namespace SetApi
{
bool ConvertAcqTimeAttribute(DataObjects::Attributes& attributes)
{
    const std::string& acqTime = Attr::acqTime;
    const std::string& acqTimeDeprecated = Attr::acqTimeDeprecated;
    bool changed = false;

    // A single acquisition time becomes the list of one time; a text is read up to its
    // unit ("12.5 us" is 12.5), as the buffer reader reads it.
    if (attributes.attributeValue(acqTime).IsScalar())
    {
        const double time = DataObjects::GetTimeValue(attributes, acqTime);
        attributes.remove(acqTime);
        attributes.setValue(acqTime, std::vector<double>{time});
        changed = true;
    }

    // The deprecated text gives the times only where none are stored yet; it goes either way.
    if (!attributes.attributeValue(acqTimeDeprecated).toString().isEmpty())
    {
        if (!attributes.contains(acqTime))
            DataObjects::SetMultiAcqTimes(attributes, DataObjects::GetMultiAcqTimes(attributes));
        attributes.remove(acqTimeDeprecated);
        changed = true;
    }
    return changed;
}
} // namespace SetApi

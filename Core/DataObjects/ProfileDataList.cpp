/*
 * Implements a profile, which is a row of y values with a linear scale for each axis, and a list
 * of profiles with global attributes and a display mode. The x coordinate is not stored: it is
 * computed from a value's index through the x scale. Values are kept as given and the y scale is
 * applied when points are read. Setting data through a constructor or SetData ends in the SetData
 * overload that takes over a vector. The list keeps per-profile attributes inside the profiles and
 * exchanges them with callers in profile order.
 */
#include "Core/DataObjects/ProfileDataList.h"

#include "Core/Common/Exception.h"
#include "Core/Common/UnitsRegistry.h"

#include <cmath>

namespace DataObjects
{
namespace
{
// A description "Distance" with the unit label "nm" gives "Distance [nm]"; without a label the
// brackets are left out.
QString axisTitle(const Hn::LinearScale& scale)
{
    const QString label = RTE::UnitsRegistry::getInstance()->getLabelForUnitId(scale.getUnit());
    if (label.isEmpty())
        return scale.getDescription();
    return scale.getDescription() + QStringLiteral(" [") + label + QLatin1Char(']');
}
} // namespace

// ProfileData

std::pair<double, double> ProfileData::ProfileDataIterator::operator*() const
{
    // x is scaled but y is the stored value, unlike GetData and operator[], which scale both.
    return {m_profile.m_xScale.getScaled(static_cast<double>(m_index)),
            m_profile.m_yValues[static_cast<std::size_t>(m_index)]};
}

ProfileData::ProfileData() = default;

ProfileData::ProfileData(const Hn::LinearScale& xScale, const QList<double>& yValues, const Hn::LinearScale& yScale)
{
    SetData(xScale, yValues, yScale);
}

ProfileData::ProfileData(const Hn::LinearScale& xScale, const std::vector<double>& yValues,
                         const Hn::LinearScale& yScale)
{
    SetData(xScale, yValues, yScale);
}

ProfileData::ProfileData(const Hn::LinearScale& xScale, std::vector<double>&& yValues, const Hn::LinearScale& yScale)
{
    SetData(xScale, std::move(yValues), yScale);
}

ProfileData::ProfileData(const ProfileData& other) = default;

// The source ends up without values, id and title but keeps its scales, which are copied.
ProfileData::ProfileData(ProfileData&& other) noexcept
    : m_yValues(std::exchange(other.m_yValues, {})), m_xScale(other.m_xScale), m_yScale(other.m_yScale),
      m_id(std::exchange(other.m_id, {})), m_title(std::exchange(other.m_title, {})),
      m_attributes(std::move(other.m_attributes))
{
}

ProfileData& ProfileData::operator=(const ProfileData& other)
{
    if (this != &other)
    {
        m_yValues = other.m_yValues;
        m_xScale = other.m_xScale;
        m_yScale = other.m_yScale;
        m_id = other.m_id;
        m_title = other.m_title;
    }
    return *this;
}

ProfileData& ProfileData::operator=(ProfileData&& other) noexcept
{
    if (this != &other)
    {
        m_yValues = std::exchange(other.m_yValues, {});
        m_xScale.set(other.m_xScale);
        m_yScale.set(other.m_yScale);
        // Id and title are swapped, so the source receives this profile's old ones, while its
        // values are left empty.
        std::swap(m_id, other.m_id);
        std::swap(m_title, other.m_title);
    }
    return *this;
}

ProfileData::~ProfileData() = default;

void ProfileData::SetData(const Hn::LinearScale& xScale, const QList<double>& yValues, const Hn::LinearScale& yScale)
{
    SetData(xScale, std::vector<double>(yValues.begin(), yValues.end()), yScale);
}

void ProfileData::SetData(const Hn::LinearScale& xScale, const std::vector<double>& yValues,
                          const Hn::LinearScale& yScale)
{
    // The explicit temporary selects the overload that takes the vector over; passing yValues
    // itself would make this function call itself without end.
    SetData(xScale, std::vector<double>(yValues), yScale);
}

void ProfileData::SetData(const Hn::LinearScale& xScale, std::vector<double>&& yValues, const Hn::LinearScale& yScale)
{
    m_yValues = std::move(yValues);
    m_xScale = xScale;
    m_yScale = yScale;
}

// The scales stay as they are and the index simply runs on: 20 values appended to 100 get the
// indexes 100 to 119.
void ProfileData::AppendData(const QList<double>& values)
{
    m_yValues.insert(m_yValues.end(), values.begin(), values.end());
}

void ProfileData::AppendData(const std::vector<double>& values)
{
    // The argument must not be this profile's own value list, since a vector cannot insert a range
    // of itself.
    m_yValues.insert(m_yValues.end(), values.begin(), values.end());
}

// Resets the values and both scales; id, title and attributes are kept.
void ProfileData::ClearData()
{
    m_yValues.clear();
    m_xScale = Hn::LinearScale();
    m_yScale = Hn::LinearScale();
}

QList<QPointF> ProfileData::GetData() const
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(m_yValues.size()));
    for (std::size_t i = 0; i < m_yValues.size(); ++i)
    {
        // NaN marks no point, but its index is still used up: the values 1, NaN, 3 give two
        // points, at the x positions of index 0 and 2. A position in the result is therefore not
        // always a value index.
        if (std::isnan(m_yValues[i]))
            continue;
        points.append(QPointF(m_xScale.getScaled(static_cast<double>(i)), m_yScale.getScaled(m_yValues[i])));
    }
    return points;
}

// The index counts stored values, including NaN ones, and is not checked: it must be at least 0
// and below the number of values.
QPointF ProfileData::operator[](int index) const
{
    return QPointF(m_xScale.getScaled(static_cast<double>(index)),
                   m_yScale.getScaled(m_yValues[static_cast<std::size_t>(index)]));
}

QString ProfileData::GetTitleForXData() const
{
    return axisTitle(m_xScale);
}

QString ProfileData::GetTitleForYData() const
{
    return axisTitle(m_yScale);
}

QString ProfileData::GetTitle() const
{
    // An unset title is shown as the y axis title, so the result does not tell whether a title was
    // set.
    return m_title.isEmpty() ? GetTitleForYData() : m_title;
}

void ProfileData::setAttributes(const Attributes& attributes)
{
    // Copied before the old ones go, so that a profile given its own store keeps it.
    AttributesContainer copy(attributes);
    m_attributes = std::move(copy);
}

// Id and attributes do not take part: two profiles that differ only in these are equal.
bool ProfileData::operator==(const ProfileData& other) const
{
    // Vector equality would also compare element-wise with ==, so NaN stays unequal.
    return m_xScale == other.m_xScale && m_yScale == other.m_yScale && m_yValues == other.m_yValues &&
           m_title == other.m_title;
}

// ProfileDataList

const QString ProfileDataList::TypeIdentifier = QStringLiteral("ProfileDataList");

// Creates that many default profiles, to be filled in through operator[].
ProfileDataList::ProfileDataList(unsigned int count) : m_profiles(count) {}

ProfileDataList::ProfileDataList(std::initializer_list<ProfileData> profiles) : m_profiles(profiles) {}

ProfileDataList::ProfileDataList(const std::vector<ProfileData>& profiles) : m_profiles(profiles) {}

ProfileDataList::ProfileDataList(std::vector<ProfileData>&& profiles) : m_profiles(std::move(profiles)) {}

ProfileDataList::ProfileDataList(const ProfileDataList& other) = default;

// The base part is copied, since other is an lvalue here, and the members are then taken over. The
// source's display mode returns to the default.
ProfileDataList::ProfileDataList(ProfileDataList&& other) noexcept
    : Variant(other), m_profiles(std::move(other.m_profiles)),
      m_preferredDisplayMode(std::exchange(other.m_preferredDisplayMode, DefaultDisplayMode)),
      m_attributes(std::move(other.m_attributes))
{
}

ProfileDataList& ProfileDataList::operator=(const ProfileDataList& other)
{
    if (this == &other)
        return *this;
    // Positions present in both lists are assigned and the rest are copy-constructed. With 2
    // profiles here and 4 there, 2 are assigned and 2 appended; with 5 here and 3 there, 3 are
    // assigned and 2 dropped.
    const std::size_t common = std::min(m_profiles.size(), other.m_profiles.size());
    for (std::size_t i = 0; i < common; ++i)
        m_profiles[i] = other.m_profiles[i];
    // Can only shrink the list, because common is never above its present size.
    m_profiles.resize(common);
    m_profiles.insert(m_profiles.end(), other.m_profiles.begin() + static_cast<std::ptrdiff_t>(common),
                      other.m_profiles.end());
    m_preferredDisplayMode = other.m_preferredDisplayMode;
    m_attributes = other.m_attributes;
    return *this;
}

ProfileDataList& ProfileDataList::operator=(ProfileDataList&& other) noexcept
{
    if (this != &other)
    {
        m_profiles = std::move(other.m_profiles);
        m_preferredDisplayMode = std::exchange(other.m_preferredDisplayMode, DefaultDisplayMode);
        m_attributes = std::move(other.m_attributes);
    }
    return *this;
}

ProfileDataList::~ProfileDataList() = default;

// Besides the profiles this resets the display mode and the global attributes, as in a newly built
// list.
void ProfileDataList::clear()
{
    m_profiles.clear();
    m_preferredDisplayMode = DefaultDisplayMode;
    m_attributes.clear();
}

ProfileData& ProfileDataList::operator[](unsigned int index)
{
    // The index is unsigned, so a negative argument wraps to a large number and is refused too. In
    // an empty list index 0 already throws.
    if (index >= GetSize())
        RTE_THROW(RTE::InvalidArgumentError, QString{});
    return m_profiles[index];
}

const ProfileData& ProfileDataList::operator[](unsigned int index) const
{
    // Shares the range check of the other overload; the cast is only used to reach it, and nothing
    // is modified.
    return const_cast<ProfileDataList&>(*this)[index];
}

QString ProfileDataList::getTypeIdentifier() const
{
    return TypeIdentifier;
}

GlobalAndFrameAttributes ProfileDataList::getAllAttributes() const
{
    GlobalAndFrameAttributes all;
    all.globalAttributes = m_attributes;
    // Entry i belongs to profile i, the order that setAllAttributes expects back.
    all.frameAttributes.reserve(m_profiles.size());
    for (const ProfileData& profile : m_profiles)
        all.frameAttributes.push_back(profile.getAttributes());
    return all;
}

void ProfileDataList::setAllAttributes(const GlobalAndFrameAttributes& attributes)
{
    // Tested before anything changes, so a mismatch leaves the list as it was: a list of 3
    // profiles accepts exactly 3 entries.
    if (attributes.frameAttributes.size() != m_profiles.size())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Mismatch between profile count and profile attributes count"));
    // Everything is copied before anything is replaced.
    AttributesContainer global(attributes.globalAttributes);
    std::vector<AttributesContainer> perProfile(attributes.frameAttributes);
    m_attributes = std::move(global);
    for (std::size_t i = 0; i < m_profiles.size(); ++i)
        m_profiles[i].getAttributes() = std::move(perProfile[i]);
}

std::unique_ptr<Variant> ProfileDataList::createCopy() const
{
    // The caller owns the copy, which is made by the copy constructor and includes display mode
    // and global attributes.
    return std::make_unique<ProfileDataList>(*this);
}
} // namespace DataObjects

#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace DataObjects
{
//! One profile: raw Y values in order, an X scale that maps the position of a value to its
//! X coordinate, a Y scale that maps a raw value to its Y coordinate, an id, a title and
//! the profile's own attributes.
//!
//! Assignment carries the data, not the attributes: a profile assigned over keeps its own
//! attributes. Copy and move construction carry them.
class WEXBASE_EXPORT ProfileData
{
public:
    //! Walks a profile: (X coordinate of the index, raw value). Compares indices only.
    class WEXBASE_EXPORT ProfileDataIterator
    {
    public:
        ProfileDataIterator(const ProfileData& profile, int index) : m_profile(profile), m_index(index) {}
        ProfileDataIterator(const ProfileDataIterator& other) = default;
        ProfileDataIterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const ProfileDataIterator& other) const { return m_index != other.m_index; }
        std::pair<double, double> operator*() const;

    private:
        const ProfileData& m_profile;
        int m_index;
    };

    //! No values, identity scales without texts, empty id and title, no attributes.
    ProfileData();
    ProfileData(const Hn::LinearScale& xScale, const QList<double>& yValues, const Hn::LinearScale& yScale);
    ProfileData(const Hn::LinearScale& xScale, const std::vector<double>& yValues, const Hn::LinearScale& yScale);
    ProfileData(const Hn::LinearScale& xScale, std::vector<double>&& yValues, const Hn::LinearScale& yScale);
    ProfileData(const ProfileData& other);
    //! Takes values, id, title and attributes; copies the scales.
    ProfileData(ProfileData&& other) noexcept;
    //! Copies values, scales, id and title; the attributes stay.
    ProfileData& operator=(const ProfileData& other);
    //! Takes the values, copies the scales and exchanges id and title; the attributes stay.
    ProfileData& operator=(ProfileData&& other) noexcept;
    ~ProfileData();

    //! Replaces values and scales; id, title and attributes stay.
    void SetData(const Hn::LinearScale& xScale, const QList<double>& yValues, const Hn::LinearScale& yScale);
    void SetData(const Hn::LinearScale& xScale, const std::vector<double>& yValues, const Hn::LinearScale& yScale);
    void SetData(const Hn::LinearScale& xScale, std::vector<double>&& yValues, const Hn::LinearScale& yScale);
    void AppendData(double value) { m_yValues.push_back(value); }
    void AppendData(const QList<double>& values);
    void AppendData(const std::vector<double>& values);
    //! Removes the values and resets both scales; id, title and attributes stay.
    void ClearData();

    bool IsEmpty() const { return m_yValues.empty(); }
    std::size_t GetSize() const { return m_yValues.size(); }
    std::vector<double>& GetYValues() { return m_yValues; }
    const std::vector<double>& GetYValues() const { return m_yValues; }
    QList<double> GetUnscaledYValues() const { return QList<double>(m_yValues.begin(), m_yValues.end()); }
    //! The scaled points, NaN values left out (the others keep the X of their position).
    QList<QPointF> GetData() const;
    //! The scaled point at the index; the caller keeps the index in range.
    QPointF operator[](int index) const;

    void SetXScale(const Hn::LinearScale& scale) { m_xScale = scale; }
    void SetYScale(const Hn::LinearScale& scale) { m_yScale = scale; }
    Hn::LinearScale GetXScale() const { return m_xScale; }
    Hn::LinearScale GetYScale() const { return m_yScale; }

    QString GetId() const { return m_id; }
    void SetId(const QString& id) { m_id = id; }
    void SetTitle(const QString& title) { m_title = title; }
    //! The scale's description, then " [" + unit label + "]" unless the label is empty.
    QString GetTitleForXData() const;
    QString GetTitleForYData() const;
    //! The own title, or the Y-data title when it is empty.
    QString GetTitle() const;

    AttributesContainer& getAttributes() { return m_attributes; }
    const AttributesContainer& getAttributes() const { return m_attributes; }
    //! A copy of every attribute of the store, also when it is this profile's own.
    void setAttributes(const Attributes& attributes);

    //! Scales, values (NaN equal to nothing) and title; id and attributes take no part.
    bool operator==(const ProfileData& other) const;
    bool operator!=(const ProfileData& other) const { return !(*this == other); }

private:
    std::vector<double> m_yValues;
    Hn::LinearScale m_xScale;
    Hn::LinearScale m_yScale;
    QString m_id;
    QString m_title;
    AttributesContainer m_attributes;
};

//! The data object of profiles: profiles in order, the preferred display mode that a
//! viewer should use (carried, not interpreted) and global attributes.
class WEXBASE_EXPORT ProfileDataList : public Variant
{
public:
    //! Carried to and from the buffer attribute "PreferredDisplayMode" as a 32-bit integer.
    enum PreferredDisplayMode : std::int32_t
    {
        DefaultDisplayMode = 0,
    };

    static const QString TypeIdentifier; //!< "ProfileDataList"

    //! `count` default profiles.
    explicit ProfileDataList(unsigned int count = 0);
    ProfileDataList(std::initializer_list<ProfileData> profiles);
    explicit ProfileDataList(const std::vector<ProfileData>& profiles);
    explicit ProfileDataList(std::vector<ProfileData>&& profiles);
    ProfileDataList(const ProfileDataList& other);
    ProfileDataList(ProfileDataList&& other) noexcept;
    //! Assigns profile by profile: a profile the target already held keeps its attributes.
    ProfileDataList& operator=(const ProfileDataList& other);
    ProfileDataList& operator=(ProfileDataList&& other) noexcept;
    ~ProfileDataList() override;

    //! Removes the profiles and the global attributes; the mode becomes 0.
    void clear();
    bool isEmpty() const { return m_profiles.empty(); }
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_profiles.size()); }
    void append(const ProfileData& profile) { m_profiles.push_back(profile); }
    void append(ProfileData&& profile) { m_profiles.push_back(std::move(profile)); }
    //! RTE::InvalidArgumentError (empty message) beyond the list.
    ProfileData& operator[](unsigned int index);
    const ProfileData& operator[](unsigned int index) const;

    PreferredDisplayMode GetPreferredDisplayMode() const { return m_preferredDisplayMode; }
    void SetPreferredDisplaymode(PreferredDisplayMode mode) { m_preferredDisplayMode = mode; }

    AttributesContainer& getAttributes() { return m_attributes; }
    const AttributesContainer& getAttributes() const { return m_attributes; }
    void setGlobalAttributes(const AttributesContainer& attributes) { m_attributes = attributes; }

    QString getTypeIdentifier() const override;
    //! The global attributes and one set per profile; no scales.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! Global attributes and one set per profile. RTE::VerificationFailed "Mismatch between
    //! profile count and profile attributes count" when the sets do not match the profiles;
    //! nothing changes then.
    void setAllAttributes(const GlobalAndFrameAttributes& attributes);
    std::unique_ptr<Variant> createCopy() const override;

private:
    std::vector<ProfileData> m_profiles;
    PreferredDisplayMode m_preferredDisplayMode = DefaultDisplayMode;
    AttributesContainer m_attributes;
};
} // namespace DataObjects

Q_DECLARE_METATYPE(DataObjects::ProfileDataList)

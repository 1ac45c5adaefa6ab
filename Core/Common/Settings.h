#pragma once

#include "Core/Common/StorageErrors.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <type_traits>
#include <vector>

// Hierarchical, typed settings. A node has a class name, a version, an optional
// text value, named children and collections of repeated children ("index" 0, 1, …).
// Persistent types store themselves into a node through SerializeTo and read
// themselves back through DeserializeFrom, either as members or as free functions
// of namespace Storage found by argument-dependent lookup.
namespace Storage
{
class Settings;

namespace Private
{
class SettingsDocImpl;

//! Class tag and text form of one primitive setting type. Only the thirteen
//! specialisations below exist.
template <typename T>
struct PrimitiveSetting;

#define STORAGE_PRIMITIVE_SETTING(Type, Tag)                                                                           \
    template <>                                                                                                        \
    struct WEXBASE_EXPORT PrimitiveSetting<Type>                                                                       \
    {                                                                                                                  \
        static constexpr const char* tag = Tag;                                                                        \
        static QString toText(Type value);                                                                             \
        static Type fromText(const QString& text);                                                                     \
    };

STORAGE_PRIMITIVE_SETTING(float, "float")
STORAGE_PRIMITIVE_SETTING(double, "double")
STORAGE_PRIMITIVE_SETTING(QString, "string")
STORAGE_PRIMITIVE_SETTING(unsigned char, "uint8")
STORAGE_PRIMITIVE_SETTING(signed char, "int8")
STORAGE_PRIMITIVE_SETTING(unsigned short, "uint16")
STORAGE_PRIMITIVE_SETTING(short, "int16")
STORAGE_PRIMITIVE_SETTING(unsigned int, "uint32_t")
STORAGE_PRIMITIVE_SETTING(int, "int32")
STORAGE_PRIMITIVE_SETTING(unsigned long long, "uint64")
STORAGE_PRIMITIVE_SETTING(long long, "int64")
STORAGE_PRIMITIVE_SETTING(bool, "bool")
STORAGE_PRIMITIVE_SETTING(char, "char")

#undef STORAGE_PRIMITIVE_SETTING
} // namespace Private

//! True for the thirteen types stored as leaf settings with a class tag and a text value.
template <typename T>
concept PrimitiveSettingType = requires
{
    Private::PrimitiveSetting<T>::tag;
};

//! The class tag of a primitive setting type ("double", "uint32_t", …).
template <PrimitiveSettingType T>
QString ClassTagOf()
{
    return QString::fromLatin1(Private::PrimitiveSetting<T>::tag);
}

//! "abcdefghijklmnopqrstuvwxyz"
WEXBASE_EXPORT extern const QString ValidFirstChars;
//! "abcdefghijklmnopqrstuvwxyz0123456789_"
WEXBASE_EXPORT extern const QString ValidChars;
//! "xml"
WEXBASE_EXPORT extern const QString StartsWithXml;

//! The settings-name rule: ASCII letters, digits and underscores, beginning with a
//! letter, not beginning with "xml" in any case.
WEXBASE_EXPORT bool IsValidSettingsName(const QString& name);

//! Whether the name can stand as an XML element name (the Name production of
//! XML 1.0). Writes refuse other names, since they would make the file unreadable.
WEXBASE_EXPORT bool IsValidXmlName(const QString& name);

//! Reports "Not supported version (<the node's version>)" on the node; for readers
//! that meet a version they cannot read.
WEXBASE_EXPORT void ReportNotSupportedVersion(const Settings& node);

//! Whether a reader can take the node as the given class and version. A node of
//! another class is refused silently; one of the class but of another version is
//! refused and reported with ReportNotSupportedVersion.
WEXBASE_EXPORT bool HoldsClassAndVersion(const Settings& node, const QString& className, unsigned int version);

namespace Private
{
template <typename T>
concept HasMemberSerializeTo = requires(const T& value, Settings& node)
{
    value.SerializeTo(node);
};

template <typename T>
concept HasMemberDeserializeFrom = requires(T& value, const Settings& node)
{
    value.DeserializeFrom(node);
};

//! Writes a compound value into a node through its member or free SerializeTo.
template <typename T>
void SerializeValue(Settings& node, const T& value)
{
    if constexpr (HasMemberSerializeTo<T>)
        value.SerializeTo(node);
    else
        SerializeTo(node, value);
}

//! Reads a compound value from a node through its member or free DeserializeFrom.
template <typename T>
void DeserializeValue(const Settings& node, T& value)
{
    if constexpr (HasMemberDeserializeFrom<T>)
        value.DeserializeFrom(node);
    else
        DeserializeFrom(node, value);
}
} // namespace Private

//! One node of a settings tree: an element of a settings document, or the
//! document itself (whose operations act on its element "root").
class WEXBASE_EXPORT Settings
{
public:
    virtual ~Settings();

    virtual void SetVersion(unsigned int version) = 0;
    virtual unsigned int GetVersion() const = 0;
    virtual void SetClass(const QString& className) = 0;
    virtual QString GetClass() const = 0;
    virtual bool IsClass(const QString& className) const = 0;
    //! Records a non-fatal problem met while reading: marks the document (HasReports).
    virtual void Report(const QString& message) const = 0;
    //! Whether an item with index 0 of the collection exists.
    virtual bool IsCollection(const QString& name) const = 0;
    //! Number of child elements of that name, plain or item.
    virtual unsigned long Count(const QString& name) const = 0;
    virtual bool Contains(const QString& name) const = 0;
    virtual QStringList GetChildrenNames() const = 0;
    virtual void Remove(const QString& name) = 0;
    virtual void Clear() = 0;
    virtual QString ToString() const = 0;
    //! Appends a child element; throws InvalidSettingsName for a name that is no XML name.
    virtual std::shared_ptr<Settings> CreateChild(const QString& name, bool collection, unsigned long index) = 0;
    //! Finds a child element; throws NotExistingSetting when there is none.
    virtual std::shared_ptr<Settings> GetChild(const QString& name, bool collection, unsigned long index) const = 0;
    //! Writes a leaf setting; throws InvalidSettingsName for a name that is no XML name.
    virtual void SetChild(const QString& name, const QString& className, const QString& value, bool collection,
                          unsigned long index) = 0;
    //! This node's value; a class other than the expected one is reported, not refused.
    virtual QString GetValue(const QString& expectedClass) const = 0;
    virtual Private::SettingsDocImpl* GetDocImpl() const = 0;
    //! The items of collection name by index, one entry for each of the Count(name)
    //! elements of that name: entry i is item i, or empty when there is no item i.
    //! Reads a collection of n items in one pass where the node can.
    virtual std::vector<std::shared_ptr<Settings>> GetCollectionItems(const QString& name) const;

    // Typed values ---------------------------------------------------------------

    //! A primitive value becomes a leaf setting (nothing happens when key is a
    //! collection); any other value a compound child written by its SerializeTo.
    template <typename T>
    void Set(const QString& key, const T& value)
    {
        if constexpr (PrimitiveSettingType<T>)
        {
            if (IsCollection(key))
                return;
            SetChild(key, ClassTagOf<T>(), Private::PrimitiveSetting<T>::toText(value), false, 0);
        }
        else
        {
            Set_Detail(key, value, std::integral_constant<bool, false>());
        }
    }
    void Set(const QString& key, const char* value) { Set(key, QString::fromUtf8(value)); }

    //! This node's own value converted as a T (class mismatches are reported).
    template <PrimitiveSettingType T>
    T Get() const
    {
        return Private::PrimitiveSetting<T>::fromText(GetValue(ClassTagOf<T>()));
    }

    //! The plain child key read as a T, or defaultValue when there is no child key.
    template <typename T>
    T Get(const QString& key, const T& defaultValue) const
    {
        if (!Contains(key))
            return defaultValue;
        return ReadNode<T>(*GetChild(key, false, 0));
    }

    //! Reads the plain child key into out; a missing key is reported and out kept.
    template <typename T>
    void Read(const QString& key, T& out) const
    {
        if (!Contains(key))
        {
            Report(QStringLiteral("Setting \"") + key + QStringLiteral("\" not found."));
            return;
        }
        const std::shared_ptr<Settings> child = GetChild(key, false, 0);
        if constexpr (PrimitiveSettingType<T>)
            out = child->template Get<T>();
        else
            Private::DeserializeValue(*child, out);
    }

    //! Appends an item to the collection key. A primitive item is appended even
    //! beside a plain setting of that name; a compound item is not.
    template <typename T>
    void AppendCollectionItem(const QString& key, const T& value)
    {
        if constexpr (PrimitiveSettingType<T>)
            SetChild(key, ClassTagOf<T>(), Private::PrimitiveSetting<T>::toText(value), true,
                     GetNextCollectionIndex(key));
        else
            AppendCollectionItem_Detail(key, value, std::integral_constant<bool, false>());
    }

    //! Item index of collection key read as a T; a default T when there is no such item.
    template <typename T>
    T GetCollectionItem(const QString& key, unsigned long index) const
    {
        if (!Contains(key) || !IsCollection(key) || index >= Count(key))
            return T{};
        return ReadNode<T>(*GetChild(key, true, index));
    }

    //! Reads item index of collection key into value; the value stays unchanged when
    //! key is missing, is no collection or has no such item.
    template <typename T>
    void ReadCollectionItem(const QString& key, unsigned long index, T& value) const
    {
        if (!Contains(key) || !IsCollection(key) || index >= Count(key))
            return;
        const std::shared_ptr<Settings> item = GetChild(key, true, index);
        if constexpr (PrimitiveSettingType<T>)
            value = item->template Get<T>();
        else
            Private::DeserializeValue(*item, value);
    }

    //! Replaces a plain child key by a compound child written by the value's SerializeTo.
    template <typename T>
    void Set_Detail(const QString& key, const T& value, std::integral_constant<bool, false>)
    {
        if (Contains(key) && !IsCollection(key))
            Remove(key);
        const std::shared_ptr<Settings> child = CreateChild(key, false, 0);
        Private::SerializeValue(*child, value);
    }

    //! Appends a compound item; does nothing when key holds a plain setting.
    template <typename T>
    void AppendCollectionItem_Detail(const QString& key, const T& value, std::integral_constant<bool, false>)
    {
        if (Contains(key) && !IsCollection(key))
            return;
        const std::shared_ptr<Settings> child = CreateChild(key, true, GetNextCollectionIndex(key));
        Private::SerializeValue(*child, value);
    }

    // Nodes and collections --------------------------------------------------------

    //! Count(key) when key is a collection, else 0.
    unsigned long GetNextCollectionIndex(const QString& key) const;
    //! The first item of collection key whose class is className; empty when none.
    std::shared_ptr<Settings> findCollectionNode(const QString& key, const QString& className) const;
    //! The class of the plain child key; empty when missing or a collection.
    QString GetClass(const QString& key) const;
    //! The class of item index of collection key; empty when there is no such item.
    QString GetClass(const QString& key, unsigned long index) const;
    //! Replaces a plain child key by a fresh, empty child.
    std::shared_ptr<Settings> CreateNode(const QString& key);
    //! The plain child key; NotExistingSetting, or InvalidSettingsName for a malformed key.
    std::shared_ptr<Settings> GetNode(const QString& key) const;
    //! A new item of collection key; empty when key holds a plain setting.
    std::shared_ptr<Settings> AppendCollectionNode(const QString& key);
    //! Item index of collection key, with the same errors as GetNode.
    std::shared_ptr<Settings> GetCollectionNode(const QString& key, unsigned long index) const;

private:
    //! A node read as a T: its own value for a primitive T, else a fresh T filled by DeserializeFrom.
    template <typename T>
    static T ReadNode(const Settings& node)
    {
        if constexpr (PrimitiveSettingType<T>)
        {
            return node.template Get<T>();
        }
        else
        {
            T value{};
            Private::DeserializeValue(node, value);
            return value;
        }
    }
};

//! Writes the settings form of a value type stored as one primitive value: the
//! class name, the version and the value under key. Returns the node.
template <PrimitiveSettingType T>
Settings& SerializeSingleValue(Settings& node, const QString& className, unsigned int version, const QString& key,
                               const T& value)
{
    node.SetClass(className);
    node.SetVersion(version);
    node.Set(key, value);
    return node;
}

//! Reads such a form: the value under key when the node holds the class and the
//! version (see HoldsClassAndVersion: a foreign version is reported), otherwise, and
//! when the key is missing, fallback.
template <PrimitiveSettingType T>
T DeserializeSingleValue(const Settings& node, const QString& className, unsigned int version, const QString& key,
                         const T& fallback)
{
    return HoldsClassAndVersion(node, className, version) ? node.Get(key, fallback) : fallback;
}

//! Objects that store themselves in settings.
class WEXBASE_EXPORT I_SerializableSettings
{
public:
    virtual ~I_SerializableSettings();
    virtual void SerializeTo(Settings& node) const = 0;
    virtual void DeserializeFrom(const Settings& node) = 0;
};
} // namespace Storage

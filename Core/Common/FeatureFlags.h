#pragma once

// Named Boolean feature flags. Libraries register their flags when they load; a host
// application lists the flags offered to the user and switches them; the switches
// the user keeps are stored in "FeatureFlags.xml" in the user settings folder.
//
// A flag is on when it was switched on in this process or when the file stores it
// as on. A flag switched off in this process stays off whatever the file says.
// No locks: use the registry from one thread at a time (the host's main thread).

#include "Core/Common/WexbaseExport.h"

#include <QSet>
#include <QString>

#include <map>
#include <vector>

namespace Service
{
namespace Private
{
//! "FeatureFlags": the node of the file that holds the items.
extern WEXBASE_EXPORT const QString RootTag;
//! "Item": the collection of stored flags.
extern WEXBASE_EXPORT const QString ItemTag;
//! "Name": the identifier of a stored flag (a text setting).
extern WEXBASE_EXPORT const QString NameTag;
//! "Value": the state of a stored flag (a Boolean setting).
extern WEXBASE_EXPORT const QString ValueTag;
} // namespace Private

class WEXBASE_EXPORT FeatureFlags
{
public:
    //! One registered flag.
    class WEXBASE_EXPORT Flag
    {
    public:
        Flag() = default;
        Flag(const QString& identifier, const QString& title, const QString& description, const QString& versionText,
             bool offeredToUser);

        QString identifier;        //!< the key, in code and in the file
        QString title;             //!< one-line title shown to the user
        QString description;       //!< longer explanation shown to the user
        QString versionText;       //!< the product version that introduced the flag
        bool offeredToUser = true; //!< listed for the user, and stored
        bool value = false;        //!< the state in memory
    };

    static FeatureFlags& instance();

    FeatureFlags(const FeatureFlags&) = delete;
    FeatureFlags& operator=(const FeatureFlags&) = delete;

    //! Appends a flag (off) unless one with that identifier is registered already.
    void registerFlag(const QString& identifier, const QString& title, const QString& description,
                      const QString& versionText, bool offeredToUser);
    bool isFlagRegistered(const QString& identifier) const;
    //! Removes the registered flag; the stored values stay.
    void unregisterFlag(const QString& identifier);
    //! Forgets the registered flags and the stored values.
    void clearRegistry();

    //! Reads the file, takes the stored values into the registered flags that were
    //! not switched in this process, and returns the flags offered to the user in
    //! registration order.
    std::vector<Flag> getRegisteredFlagsForUI() const;
    //! Reads the file into the stored values unless it was read already (see readAgain).
    void read() const;
    //! Takes the stored values into the registered flags that were not switched in
    //! this process; does not read the file.
    void updateRegisteredFlagsFromXML() const;
    //! Switches a registered flag (an unknown identifier changes nothing in memory).
    //! With store, the identifier's stored value is replaced by the switches of the
    //! offered flags that are on, and the file is written.
    void setFlag(const QString& identifier, bool value, bool store);
    //! Stores every offered flag that is on, then writes the file.
    void updateXMLFile();
    //! Whether the flag is on: the switch made in this process when there is one,
    //! else the registered value or the stored one. Never throws.
    bool isValid(const QString& identifier) const;
    //! Forgets the stored values (the file stays).
    void clearXMLFlags() const;
    //! Writes the stored values to the file; nothing without a Qt application object.
    void store();
    //! The user settings folder followed by "FeatureFlags.xml"; empty without a Qt
    //! application object.
    QString getStoragePath() const;
    //! Makes the next read take the file again.
    void readAgain();
    //! Whether a Qt application object exists, so that the file can be located.
    bool canBeEvaluated() const;

private:
    FeatureFlags() = default;

    Flag* findFlag(const QString& identifier) const;

    mutable bool m_needsReading = true;
    mutable std::map<QString, bool> m_storedValues;
    mutable std::vector<Flag> m_flags;
    //! Registered flags switched by setFlag in this process: their value decides.
    QSet<QString> m_switched;
};
} // namespace Service

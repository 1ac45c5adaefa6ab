#pragma once

// Reader of preferred-units files (prefix + ".units"): all entries at once, handed out
// by index.

#include "Core/Common/PreferredUnits.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>

namespace SetApi
{
class WEXBASE_EXPORT PreferredUnitsReader
{
public:
    //! Remembers the path.
    explicit PreferredUnitsReader(const QString& prefix);
    ~PreferredUnitsReader();

    bool exists() const;
    //! Reads every entry of the file, replacing what the reader held. On failure the
    //! entries read before it stay.
    void open();
    //! The entry of the index; valid until the next open() or the reader's end.
    //! RTE::VerificationFailed "No preferred units defined for index <index>".
    const RTE::PreferredUnits& read(unsigned int index) const;

    QString path() const { return m_path; }

private:
    void readFile();

    QString m_path;
    std::map<unsigned int, RTE::PreferredUnits> m_units;
};
} // namespace SetApi

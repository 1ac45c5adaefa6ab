#pragma once

// Copies sets on disk file by file: the ".set" file, every file of the set's folder and,
// recursively, every sub set inside it (a sub folder with a ".set" file beside it). No set
// is opened. A callback hears of every file before it is copied and can stop the copy.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

#include <functional>

namespace SetApi
{
class WEXBASE_EXPORT SetCopier
{
public:
    //! The callback may be empty; it gets the absolute path of each file before the file
    //! is copied and returns false to stop.
    explicit SetCopier(std::function<bool(const QString&)> callback);

    //! Copies sources[k] to a free variant of targets[k] in turn, stopping at the first
    //! copy that fails. True when every copy succeeded (also for two empty lists).
    //! RTE::InvalidArgumentError with an empty message for lists of different length.
    bool Copy(const QList<QString>& sources, const QList<QString>& targets);
    //! Copies one set to exactly the target path (a ".set" ending of either path is
    //! dropped). True when every file arrived or when the paths are equal apart from
    //! letter case (nothing copied). False for an empty path, a source that is no set, a
    //! target inside the source, a file that exists at the target already or cannot be
    //! copied, a plain sub folder, or a stop by the callback; what this call created is
    //! then removed again, and what was there before stays. Sub folders that are symbolic
    //! links are passed over.
    bool CopySet(const QString& source, const QString& target);
    //! The targets the last Copy tried, in order.
    QList<QString> GetTargetSets() const;
    //! True without a callback, else the callback's answer.
    bool Notify(const QString& path);

private:
    struct Created;
    bool copyInto(const QString& source, const QString& target, Created& created);

    std::function<bool(const QString&)> m_callback;
    QList<QString> m_sources;
    QList<QString> m_targets;
    QList<QString> m_targetSets;
};
} // namespace SetApi

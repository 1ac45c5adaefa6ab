#pragma once

// The sub-set list of a multi set: the file "RecLoopData.xml" in the multi set's folder,
// which names the sub sets in their order with the scan values of each, the loop
// identifier and three counters. SubSetParameter is its in-memory model with loader and
// saver. Nothing here saves on its own: the owner calls Save after every change. The
// owner also serialises all access.

#include "Core/Sets/ScanValueInfo.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace SetApi::Private
{
class WEXBASE_EXPORT SubSetParameter
{
public:
    //! "RecLoopData.xml".
    static const QString FileName;

    struct SubSet
    {
        //! The sub set's name: the name of its folder inside the multi set.
        QString name;
        //! Its scan values, in the order given.
        std::vector<ScanValueInfo> scanValues;
        //! Set while the multi set removes (an empty name) or renames (the new name) the
        //! sub set: saved with the entry before the sub set is touched, so that the next
        //! open after a kill can finish the list's part of the change (MultiSet).
        std::optional<QString> changingTo;
    };

    //! A model of the list in the folder: identifier "Cycle", no sub sets, no scan values,
    //! no counters. The file is not read.
    explicit SubSetParameter(const QString& folder);

    //! Whether a file or folder exists at the file path.
    bool Exists() const;
    //! The folder, "/" and FileName.
    QString GetFileName() const;

    //! Replaces the model by the file's content, in the current or the older archive form.
    //! A file that is missing, cannot be parsed, or lacks "LoopData", "Identifier" or a
    //! sub-set list throws RTE::Exception "Loading parameter file '<path>' failed.";
    //! the model then keeps what could be read.
    void Load();
    //! Writes the file (beside it first, then renamed into place); throws RTE::Exception
    //! "Saving parameter file '<path>' failed." when it cannot be written.
    void Save() const;

    QString getIdentifier() const;

    std::vector<QString> getSubSetNames() const;
    //! Throws RTE::VerificationFailed "Invalid subset index <index>" for an index not below
    //! the number of sub sets.
    QString getSubSetName(unsigned int index) const;
    bool hasSubSetName(const QString& name) const;
    //! The position of the first sub set of exactly that name; -1 when there is none.
    int indexOfSubSetName(const QString& name) const;

    //! Appends a sub set (even when one of that name is listed already) and merges its scan
    //! values into the global list, which stays sorted by name with each name once.
    void appendSubSetName(const QString& name, const std::vector<ScanValueInfo>& scanValues);
    //! Removes every sub set of exactly that name; the global list stays.
    void removeSubSetName(const QString& name);
    //! Renames the sub set at the position; its scan values stay, a mark of markChange
    //! goes. Throws
    //! RTE::VerificationFailed "Invalid subset index <index>" for a position outside the list.
    void replaceSubSetName(int index, const QString& name);

    //! Marks the sub set of that name as being removed (`newName` empty) or renamed to
    //! `newName`; nothing when no sub set has the name.
    void markChange(const QString& name, const QString& newName);
    //! Takes the mark of markChange from the sub set of that name.
    void clearChange(const QString& name);
    //! The marked sub sets: name and new name (empty for a removal), in list order.
    std::vector<std::pair<QString, QString>> changes() const;

    bool hasScanValueInfos() const;
    //! The global list: name, label and unit of every scan value of the sub sets.
    std::vector<ScanValueInfo> scanValues() const;
    //! The scan values of the sub set at the position; throws as getSubSetName.
    std::vector<ScanValueInfo> scanValueInfos(unsigned int index) const;

    std::optional<unsigned int> getSetsWithTracesCount() const;
    std::optional<unsigned int> getMaxSetSize() const;
    std::optional<unsigned int> getTotalElementCount() const;
    void setNumberOfSetsWithTraces(unsigned int count);
    void setMaxSetSize(unsigned int size);
    void setTotalElementCount(unsigned int count);
    //! Forgets the total element count (the next save writes none).
    void resetTotalElementCount();

    //! Empties everything, the file path included.
    void clear();

private:
    const SubSet& subSetAt(unsigned int index) const;

    QString m_fileName;
    QString m_identifier;
    std::vector<ScanValueInfo> m_scanValues;
    std::vector<SubSet> m_subSets;
    std::optional<unsigned int> m_setsWithTraces;
    std::optional<unsigned int> m_maxSetSize;
    std::optional<unsigned int> m_totalElementCount;
};
} // namespace SetApi::Private

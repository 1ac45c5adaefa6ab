#pragma once

// Deciding with the user what happens to a stream set that was found damaged or that needs
// a newer program: the host shows the problems through its own dialog, the set repairs
// itself on consent, and the outcome is a result code.

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <memory>

namespace SetApi
{
class I_Set;

//! The dialog a host application implements for RepairCorruptStreamSet. The driver calls
//! the six operations from showProblems on, in the order it needs them; the two before
//! them are for the host's own use.
class WEXBASE_EXPORT RepairCorruptStreamSetDialog
{
public:
    virtual ~RepairCorruptStreamSetDialog();
    //! The window title the host gives the dialog.
    virtual QString title() const;

    //! Presents the problems found, one text per problem (possibly none).
    virtual void showProblems(const QStringList& problems) = 0;
    //! Asks the user whether to repair; true means repair.
    virtual bool askForRepair() = 0;
    //! The repair failed while writing `fileName`.
    virtual void reportRepairFailure(const QString& setPath, const QString& fileName) = 0;
    //! A newer program is needed: the index asks for at least `minimalVersion`.
    virtual void reportVersionConflict(const QString& setPath, const QVersionNumber& minimalVersion) = 0;
    //! The set cannot be repaired.
    virtual void reportNotRepairable(const QString& setPath) = 0;
    //! No reader plug-in is available for the index entry named `readerName`.
    virtual void reportMissingReader(const QString& setPath, const QString& readerName) = 0;
};

//! Result codes of RepairCorruptStreamSet.
enum RepairCorruptStreamSetResult : int
{
    RepairNothingToDo = 0,        //!< no set, no stream set, or neither in conflict nor corrupt
    RepairSetUsable = 1,          //!< asked before, no stream files, or repaired
    RepairSetStaysCorrupt = 2,    //!< not repairable, declined, or still corrupt after the repair
    RepairWriteFailed = 3,        //!< the repair failed while writing a file
    RepairNewerVersionNeeded = 4, //!< version conflict: a newer program is needed
    RepairReaderMissing = 5,      //!< version conflict: a reader plug-in is missing
};

//! Shows the problems of a corrupt stream set through the dialog, asks for consent and lets
//! the set repair itself. Only RTE::FileWriteError of the repair is caught (result 3, the
//! dialog told the file's name); every other exception of the set passes to the caller. A set
//! with a stream file that is there but cannot be read now (no permission, an I/O error, no
//! regular file) is not repairable while it is so: the problems name each such file with the
//! reason, and nothing is asked or changed (result 2). A stream whose file is missing is named
//! as missing together with what a repair would remove (the stream, for a frame stream the
//! other streams of its frames, the images of the other frames kept); only with consent is it
//! removed. When every frame stream is missing nothing is asked or changed (result 2): the
//! files may come back. A recording stopped while its streams were being made (its index says
//! so, no image stored) repairs, with consent, to a recording without images. A damaged
//! image inside a stream is named among the problems; the repair keeps it and the images
//! behind it, so the set stays corrupt.
WEXBASE_EXPORT int RepairCorruptStreamSet(std::shared_ptr<I_Set> set, RepairCorruptStreamSetDialog& dialog);
} // namespace SetApi

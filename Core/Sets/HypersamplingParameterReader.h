#pragma once

// The two hypersampling values of a recording's archive parameter file "Parameters.xml":
// the viewing resolution and the number of the computation method, found by scanning the
// XML token stream for fixed names instead of rebuilding the archived objects.

#include "Core/Common/WexbaseExport.h"

#include <QString>

class QIODevice;

namespace SetApi::Private
{
class WEXBASE_EXPORT ParameterReader
{
public:
    //! Opens a closed device read-only (RTE::InvalidArgumentError "Cannot open QIODevice"
    //! when that fails) and keeps all its remaining bytes, each as one Latin-1 character.
    explicit ParameterReader(QIODevice& device);
    ~ParameterReader();

    //! The number after the element "m_Value" that follows the text "ViewingResolution".
    double resolution() const;
    //! The value of the entry that "m_CurrentEntry" refers to, among the "px" entries
    //! after the text "ComputationMethod".
    int method() const;

private:
    QString m_document;
};
} // namespace SetApi::Private

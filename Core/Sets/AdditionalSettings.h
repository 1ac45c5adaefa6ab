#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Storage
{
class Settings;
class SettingsDocument;
} // namespace Storage

namespace SetApi
{
//! The kind of a side-settings file (0 acquisition, 1 processing history, 2 processing
//! time, 3 application, 4 set information); defined with the set interface.
enum E_SettingsType : std::int32_t;

//! Side settings of a set: settings documents kept as XML files in the set's folder, one
//! per kind and context, named "Settings_" + kind + ("_" + context) + ".xml"; and two
//! documents of fixed form on top, the processing time and the set information.
class WEXBASE_EXPORT AdditionalSettings
{
public:
    //! One worker's share of a processing run.
    struct WorkerProcessingTime
    {
        QString name;
        QUuid id;
        double seconds = 0.0;
        std::int32_t elementCount = 0;
        std::int32_t sectionCount = 0;
    };

    //! What a stream set remembers of itself.
    struct AdditionalSetInfo
    {
        std::uint32_t elementCount = 0;
        bool corrupt = false;
        bool repaired = false;
    };

    AdditionalSettings() = delete;

    //! setPath + "/" + the file stem of the kind + ("_" + context when not empty) + ".xml".
    //! Fails with "Invalid context '<context>'" for a context of other characters than
    //! ASCII letters, digits, ".", "_", "-", "{" and "}", and then with
    //! "unknown settings type" for a kind outside 0 to 4.
    static QString getFileNameFromSettingsType(const QString& setPath, E_SettingsType kind, const QString& context);
    //! Whether the file name is one that getFileNameFromSettingsType gives for some kind and
    //! valid context: a side-settings file of the set, no file of its data.
    static bool isSettingsFileName(const QString& fileName);
    static bool exists(const QString& setPath, E_SettingsType kind, const QString& context);
    //! Writes the settings to their file, replacing an earlier one only when overwrite is
    //! set (else RTE::VerificationFailed "It is not possible to overwrite settings"). The old
    //! file stays as it was when the new one cannot be written (RTE::FileWriteError).
    static void write(const QString& setPath, E_SettingsType kind, const Storage::Settings& settings,
                      const QString& context, bool overwrite);
    //! The loaded document (it does not save itself); null when the file is missing or does
    //! not load.
    static std::unique_ptr<Storage::SettingsDocument> read(const QString& setPath, E_SettingsType kind,
                                                           const QString& context);

    //! Writes the processing-time file: the total time, the absolute time when above 0 and
    //! the workers when there are any.
    static void writeProcessingTime(const QString& setPath, double seconds, double absoluteSeconds,
                                    std::vector<WorkerProcessingTime> workers);
    //! The total and the absolute processing time in seconds, each when recorded.
    static std::pair<std::optional<double>, std::optional<double>> readProcessingTime(const QString& setPath);
    static std::vector<WorkerProcessingTime> readProcessingTimePerWorker(const QString& setPath);

    static void writeSetInfo(const QString& setPath, const AdditionalSetInfo& info);
    //! The recorded set information; {0, false, false} without a file.
    static AdditionalSetInfo readSetInfo(const QString& setPath);
};
} // namespace SetApi

#pragma once

#include "Utils/HnUtilsExport.h"

#include <QString>

#include <functional>
#include <iosfwd>
#include <optional>

class QDataStream;
class QTextStream;

namespace Hn
{
//! The four standard axes. Functions taking a preset accept any other number
//! too and then yield empty texts.
enum class ScalePreset : int
{
    X = 0,
    Y = 1,
    Z = 2,
    I = 3, //!< intensity
};

//! Descriptions of the presets ("x", "y", "z", "intensity"), created when the library is loaded.
extern HN_UTILS_EXPORT const QString scalePresetXDescription;
extern HN_UTILS_EXPORT const QString scalePresetYDescription;
extern HN_UTILS_EXPORT const QString scalePresetZDescription;
extern HN_UTILS_EXPORT const QString scalePresetIDescription;

//! Relates stored numbers to physical values: physical = stored * factor + offset,
//! with a unit and a description.
//!
//! A scale also carries a change callback, run after every change. It belongs to
//! the object, not to the value: copies never take it over and comparisons ignore it,
//! so a detached copy can report its changes back to its owner while an ordinary
//! copy stays independent.
class HN_UTILS_EXPORT LinearScale
{
public:
    using ChangedCallback = std::function<void(const LinearScale&)>;

    //! The identity: factor 1, offset 0, empty unit and description.
    LinearScale();
    LinearScale(double factor, double offset, const QString& unit, const QString& description);
    explicit LinearScale(ScalePreset preset);
    LinearScale(const LinearScale& other);
    //! Takes the texts out of the source; the source keeps its callback.
    LinearScale(LinearScale&& other) noexcept;
    ~LinearScale();

    //! As set(); an exception from the callback reaches the caller, the value already stored.
    LinearScale& operator=(const LinearScale& other);
    //! Copies the numbers and exchanges the texts with the source, then runs the
    //! callback, which must not throw.
    LinearScale& operator=(LinearScale&& other) noexcept;

    double getFactor() const { return m_factor; }
    double getOffset() const { return m_offset; }
    QString getUnit() const { return m_unit; }
    QString getDescription() const { return m_description; }

    //! Every setter stores and then runs the callback, also when the value did not change.
    void setFactor(double factor);
    void setOffset(double offset);
    void setUnit(const QString& unit);
    void setDescription(const QString& description);
    //! Takes the four values of another scale (not its callback); on itself only runs the callback.
    void set(const LinearScale& other);

    //! Replaces the callback without running it; an empty function installs a do-nothing one.
    void setChangedCallback(ChangedCallback callback);

    //! value * factor + offset.
    double getScaled(double value) const { return value * m_factor + m_offset; }
    //! (value - offset) / factor; 0.0 when the factor is zero.
    double getUnscaled(double value) const;
    bool isUniform() const { return m_factor == 1.0 && m_offset == 0.0; }

    //! This scale first, then the argument; unit and description of the argument.
    LinearScale applyScaling(const LinearScale& second) const;

    bool operator==(const LinearScale& other) const;
    bool operator!=(const LinearScale& other) const { return !(*this == other); }

    //! "factor: 1, offset: 0, unit: pixel, description: x"
    QString toString() const;

private:
    void changed() { m_changedCallback(*this); }

    double m_factor;
    double m_offset;
    QString m_unit;
    QString m_description;
    ChangedCallback m_changedCallback;
};

//! The numbers of applying first, then second; unit and description of first.
HN_UTILS_EXPORT LinearScale combineScales(const LinearScale& first, const LinearScale& second);
//! The scale mapping physical values back to stored ones, without unit and
//! description; empty when the factor is zero.
HN_UTILS_EXPORT std::optional<LinearScale> invertScale(const LinearScale& scale);

HN_UTILS_EXPORT QString unitFor(ScalePreset preset);
HN_UTILS_EXPORT double offsetFor(ScalePreset preset);
HN_UTILS_EXPORT double factorFor(ScalePreset preset);
HN_UTILS_EXPORT QString descriptionFor(ScalePreset preset);

//! The stream operators write toString(); there is no reading counterpart.
HN_UTILS_EXPORT QTextStream& operator<<(QTextStream& stream, const LinearScale& scale);
HN_UTILS_EXPORT QDataStream& operator<<(QDataStream& stream, const LinearScale& scale);
//! Latin-1 bytes, written like a std::string (width and fill apply).
HN_UTILS_EXPORT std::ostream& operator<<(std::ostream& stream, const LinearScale& scale);
} // namespace Hn

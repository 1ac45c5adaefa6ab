/*
 * Holds a curve as parallel lists of unscaled values, valid flags and, for a line with errors,
 * uncertainties. The scaled appends and setters convert their input and end in the unscaled ones,
 * so the lists hold unscaled numbers only. The unscaled vector forms check their input, then
 * append through AppendUnscaledPoints, which makes room in the lists, has a lambda write in place
 * and cuts the lists back if it throws. The lists in use must stay equally long, because GetLength
 * looks at the values alone while an index is applied to all of them.
 */
#include "Core/DataObjects/DataLine.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace DataObjects
{
const QString DataLine::SOURCE_TAG = QStringLiteral("Source");
const QString DataLine::TYPE_TAG = QStringLiteral("Type");

namespace
{
QString uncertaintyOf(const QString& description)
{
    return QObject::tr("Uncertainty of ") + description;
}

template <typename List>
std::vector<double> toVector(const List& values)
{
    return std::vector<double>(values.begin(), values.end());
}

//! Makes room for `count` more elements at the end of the list and returns where they
//! begin, for the caller to write every one of them: unlike resize(), this does not set
//! them first, which for rows of millions of points would write each byte twice. A list
//! that must grow gets a new block (of the exact size when it was empty, else growing
//! geometrically as appends do), with huge pages asked for behind the new elements before
//! they are first touched; spare room of the current block is taken through resize().
template <typename T>
T* growForOverwrite(QList<T>& list, qsizetype count)
{
    static_assert(std::is_trivially_copyable_v<T>);
    const qsizetype size = list.size();
    // With size 100 and capacity 150, a count of 40 fits and goes through resize(), while a count
    // of 60 needs a new block for at least 160 elements.
    if (count == 0 || list.capacity() - size >= count)
    {
        list.resize(size + count);
        return list.data() + size;
    }
    const auto [header, data] =
        QTypedArrayData<T>::allocate(size + count, size == 0 ? QArrayData::KeepSize : QArrayData::Grow);
    if (header == nullptr || data == nullptr)
        throw std::bad_alloc();
    // The list takes the block over at once, so that nothing leaks should a step below fail.
    QList<T> grown(QArrayDataPointer<T>(header, data, size + count));
    // The range covers the spare capacity as well as the `count` elements, so later appends into
    // that room lie in it too.
    RTE::MemoryPages::AdviseHugePages(data + size, std::uint64_t(grown.capacity() - size) * sizeof(T));
    // An empty list may have no block at all, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size > 0)
        std::memcpy(data, list.constData(), std::size_t(size) * sizeof(T));
    // After the swap `grown` holds the old block and lets go of it on return; another list that
    // shares the block keeps its data.
    list.swap(grown);
    return data + size;
}
} // namespace

// The other constructors from a description or scale delegate here. The error description stays
// empty at this point, so unless one is set before, the first SetScale derives it from the scale
// it gets.
DataLine::DataLine(const QString& description, const QList<QString>& tags, unsigned long length, bool withErrors)
    : m_tags(tags), m_values(static_cast<qsizetype>(length), 0.0), m_valid(static_cast<qsizetype>(length), false),
      m_hasErrors(withErrors), m_scale(1.0, 0.0, QString(), description)
{
    if (withErrors)
        m_errors.resize(static_cast<qsizetype>(length), 0.0);
}

DataLine::DataLine(const QString& description, const QString& unit, const QList<QString>& tags, unsigned long length,
                   bool withErrors)
    : DataLine(description, tags, length, withErrors)
{
    m_scale.setUnit(unit);
}

DataLine::DataLine(const Hn::LinearScale& scale, const QList<QString>& tags, unsigned long length, bool withErrors)
    : DataLine(scale.getDescription(), tags, length, withErrors)
{
    m_scale.set(scale);
    m_errorDescription = uncertaintyOf(scale.getDescription());
}

DataLine::DataLine(const DataLine& other) = default;

// std::exchange leaves the value, flag and error lists of the source empty together, so the source
// remains a consistent line of length 0 even with m_hasErrors still set.
DataLine::DataLine(DataLine&& other) noexcept
    : m_tags(std::exchange(other.m_tags, {})), m_values(std::exchange(other.m_values, {})),
      m_valid(std::exchange(other.m_valid, {})), m_errors(std::exchange(other.m_errors, {})),
      m_hasErrors(other.m_hasErrors), m_scale(other.m_scale), m_errorDescription(other.m_errorDescription)
{
    uncertaintyDiscarded = other.uncertaintyDiscarded;
}

DataLine& DataLine::operator=(const DataLine& other) = default;

DataLine& DataLine::operator=(DataLine&& other) noexcept
{
    if (this != &other)
    {
        m_tags = std::exchange(other.m_tags, {});
        m_values = std::exchange(other.m_values, {});
        m_valid = std::exchange(other.m_valid, {});
        m_errors = std::exchange(other.m_errors, {});
        m_hasErrors = other.m_hasErrors;
        m_scale.set(other.m_scale);
        m_errorDescription = other.m_errorDescription;
        uncertaintyDiscarded = other.uncertaintyDiscarded;
    }
    return *this;
}

DataLine::~DataLine() = default;

void DataLine::checkHasErrors() const
{
    if (!m_hasErrors)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Plotline has no errors."));
}

void DataLine::checkIndex(unsigned long index) const
{
    if (!IsIndexValid(index))
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("data line index"));
}

// Written as a negated >= so that NaN, for which >= is false, is refused too; checkErrors tests
// error < 0.0 instead and lets NaN pass.
void DataLine::checkError(double error)
{
    if (!(error >= 0.0))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The error must not be negative."));
}

void DataLine::checkErrors(const std::vector<double>& errors)
{
    if (std::any_of(errors.begin(), errors.end(), [](double error) { return error < 0.0; }))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Errors must not be negative."));
}

// In a line without errors the error list is left alone; the checks of m_hasErrors keep it from
// being read.
void DataLine::appendErrors(qsizetype count)
{
    if (m_hasErrors)
        m_errors.resize(m_errors.size() + count, 0.0);
}

// Converts into a new vector, so the checks of the unscaled form still run before the line
// changes.
std::vector<double> DataLine::unscaledValues(const std::vector<double>& values) const
{
    std::vector<double> unscaled(values.size());
    std::transform(values.begin(), values.end(), unscaled.begin(),
                   [this](double value) { return m_scale.getUnscaled(value); });
    return unscaled;
}

std::vector<double> DataLine::unscaledErrors(const std::vector<double>& errors) const
{
    std::vector<double> unscaled(errors.size());
    std::transform(errors.begin(), errors.end(), unscaled.begin(),
                   [this](double error) { return UnscaleError(error); });
    return unscaled;
}

// Appending

void DataLine::AppendUnscaled(double value, bool valid)
{
    m_values.append(value);
    m_valid.append(valid);
    appendErrors(1);
}

void DataLine::AppendScaled(double value, bool valid)
{
    AppendUnscaled(m_scale.getUnscaled(value), valid);
}

// Both checks precede the first append: a throw between the appends would leave lists of different
// lengths.
void DataLine::AppendUnscaled(double value, double error, bool valid)
{
    checkHasErrors();
    checkError(error);
    m_values.append(value);
    m_valid.append(valid);
    m_errors.append(error);
}

void DataLine::AppendScaled(double value, double error, bool valid)
{
    // The sign must be tested on the physical error, because UnscaleError takes the magnitude: -6
    // at factor 2 would become 3 and pass the check of the unscaled form.
    checkError(error);
    AppendUnscaled(m_scale.getUnscaled(value), UnscaleError(error), valid);
}

// The flags are resized to the new length of the values, which ties the two lists together: 3
// points and 2 new values bring both to 5, and the 2 new flags hold `valid`.
void DataLine::AppendUnscaled(const QList<double>& values, bool valid)
{
    m_values.append(values);
    m_valid.resize(m_values.size(), valid);
    appendErrors(values.size());
}

void DataLine::AppendUnscaled(const std::vector<double>& values, bool valid)
{
    AppendUnscaledPoints(static_cast<unsigned long>(values.size()), [&](const AppendedPoints& points) {
        std::copy(values.begin(), values.end(), points.values);
        std::fill_n(points.valid, values.size(), valid);
        // Zero errors have to be written explicitly, since the room from growForOverwrite may hold
        // arbitrary content.
        if (points.errors != nullptr)
            std::fill_n(points.errors, values.size(), 0.0);
    });
}

void DataLine::AppendScaled(const QList<double>& values, bool valid)
{
    AppendScaled(toVector(values), valid);
}

void DataLine::AppendScaled(const std::vector<double>& values, bool valid)
{
    AppendUnscaled(unscaledValues(values), valid);
}

// The lists grow one after another, so a failed allocation can leave the values longer than the
// flags; the catch then cuts them back. The length is read beforehand because GetLength follows
// m_values, which grows first.
DataLine::AppendedPoints DataLine::appendPointsForOverwrite(unsigned long count)
{
    const unsigned long length = GetLength();
    const auto added = static_cast<qsizetype>(count);
    try
    {
        double* values = growForOverwrite(m_values, added);
        bool* valid = growForOverwrite(m_valid, added);
        double* errors = m_hasErrors ? growForOverwrite(m_errors, added) : nullptr;
        return {values, valid, errors};
    }
    catch (...)
    {
        cutPoints(length);
        throw;
    }
}

// Each list is compared on its own, since after a failure some have grown and others have not. A
// plain resize() would also lengthen a shorter list, such as the error list of a line without
// errors, which may be empty.
void DataLine::cutPoints(unsigned long length)
{
    const auto size = static_cast<qsizetype>(length);
    for (QList<double>* list : {&m_values, &m_errors})
        if (list->size() > size)
            list->resize(size);
    if (m_valid.size() > size)
        m_valid.resize(size);
}

// Unlike the form with `fill`, the points are complete on return, so rows the caller leaves out
// remain invalid zeros. The pointers are taken after all lists have been resized, because a resize
// can move a list's storage.
DataLine::AppendedPoints DataLine::AppendUnscaledPoints(unsigned long count)
{
    const qsizetype start = m_values.size();
    const qsizetype end = start + static_cast<qsizetype>(count);
    m_values.resize(end, 0.0);
    m_valid.resize(end, false);
    appendErrors(static_cast<qsizetype>(count));
    return {m_values.data() + start, m_valid.data() + start, m_hasErrors ? m_errors.data() + start : nullptr};
}

void DataLine::AppendUnscaled(const std::vector<double>& values, const std::vector<unsigned char>& flags)
{
    // The lambda writes flags.size() flags into room made for values.size() points, so more flags
    // than values would run past the end.
    if (values.size() != flags.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The values and flags do not have the same size."));
    AppendUnscaledPoints(static_cast<unsigned long>(values.size()), [&](const AppendedPoints& points) {
        std::copy(values.begin(), values.end(), points.values);
        // The comparison makes a byte such as 2 a proper true; the raw bytes must not be copied
        // into bool storage, where only 0 and 1 are meaningful.
        std::transform(flags.begin(), flags.end(), points.valid, [](unsigned char flag) { return flag != 0; });
        if (points.errors != nullptr)
            std::fill_n(points.errors, values.size(), 0.0);
    });
}

void DataLine::AppendScaled(const std::vector<double>& values, const std::vector<unsigned char>& flags)
{
    AppendUnscaled(unscaledValues(values), flags);
}

void DataLine::AppendUnscaled(const std::vector<double>& values, const std::vector<unsigned char>& flags,
                              const std::vector<double>& errors)
{
    // Passing this check also means that points.errors is not null below, so the lambda writes
    // there without a test.
    checkHasErrors();
    if (values.size() != flags.size() || values.size() != errors.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The values, flags and errors do not have the same size."));
    checkErrors(errors);
    AppendUnscaledPoints(static_cast<unsigned long>(values.size()), [&](const AppendedPoints& points) {
        std::copy(values.begin(), values.end(), points.values);
        std::transform(flags.begin(), flags.end(), points.valid, [](unsigned char flag) { return flag != 0; });
        std::copy(errors.begin(), errors.end(), points.errors);
    });
}

void DataLine::AppendScaled(const std::vector<double>& values, const std::vector<unsigned char>& flags,
                            const std::vector<double>& errors)
{
    // As in the form for one point, the sign has to be tested here, because it is gone after
    // unscaledErrors.
    checkErrors(errors);
    AppendUnscaled(unscaledValues(values), flags, unscaledErrors(errors));
}

void DataLine::AppendUnscaled(const QList<double>& values, const QList<double>& errors)
{
    AppendUnscaled(toVector(values), toVector(errors));
}

void DataLine::AppendUnscaled(const std::vector<double>& values, const std::vector<double>& errors)
{
    checkHasErrors();
    if (values.size() != errors.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The values and errors do not have the same size."));
    checkErrors(errors);
    AppendUnscaledPoints(static_cast<unsigned long>(values.size()), [&](const AppendedPoints& points) {
        std::copy(values.begin(), values.end(), points.values);
        // No flags are given in this form, so a point counts as valid even when its error is NaN.
        std::fill_n(points.valid, values.size(), true);
        std::copy(errors.begin(), errors.end(), points.errors);
    });
}

void DataLine::AppendScaled(const QList<double>& values, const QList<double>& errors)
{
    AppendScaled(toVector(values), toVector(errors));
}

void DataLine::AppendScaled(const std::vector<double>& values, const std::vector<double>& errors)
{
    // There is no sign check before the conversion, so a scaled error of -6 at factor 2 is stored
    // as 3.
    AppendUnscaled(unscaledValues(values), unscaledErrors(errors));
}

// Setting

void DataLine::SetUnscaled(unsigned long index, double value, double error, bool valid)
{
    // All checks come before the first write, so a refused error cannot leave a new value beside
    // the old error.
    checkHasErrors();
    checkIndex(index);
    checkError(error);
    const auto at = static_cast<qsizetype>(index);
    m_values[at] = value;
    m_valid[at] = valid;
    m_errors[at] = error;
}

void DataLine::SetScaled(unsigned long index, double value, double error, bool valid)
{
    SetUnscaled(index, m_scale.getUnscaled(value), UnscaleError(error), valid);
}

void DataLine::SetUnscaled(unsigned long index, double value, bool valid)
{
    checkIndex(index);
    const auto at = static_cast<qsizetype>(index);
    m_values[at] = value;
    m_valid[at] = valid;
    // The old uncertainty belonged to the replaced value and must not be taken for that of the new
    // one. SetUnscaledValue, by contrast, keeps both flag and error.
    if (m_hasErrors)
        m_errors[at] = 0.0;
}

void DataLine::SetScaled(unsigned long index, double value, bool valid)
{
    SetUnscaled(index, m_scale.getUnscaled(value), valid);
}

void DataLine::SetUnscaledValue(unsigned long index, double value)
{
    checkIndex(index);
    m_values[static_cast<qsizetype>(index)] = value;
}

void DataLine::SetScaledValue(unsigned long index, double value)
{
    SetUnscaledValue(index, m_scale.getUnscaled(value));
}

void DataLine::SetValid(unsigned long index, bool valid)
{
    checkIndex(index);
    m_valid[static_cast<qsizetype>(index)] = valid;
}

void DataLine::SetUnscaledError(unsigned long index, double error)
{
    checkHasErrors();
    checkIndex(index);
    checkError(error);
    m_errors[static_cast<qsizetype>(index)] = error;
}

void DataLine::SetScaledError(unsigned long index, double error)
{
    SetUnscaledError(index, UnscaleError(error));
}

void DataLine::Resize(unsigned long length)
{
    const auto size = static_cast<qsizetype>(length);
    m_values.resize(size, 0.0);
    m_valid.resize(size, false);
    m_errors.resize(size, 0.0);
}

// Reading

double DataLine::GetUnscaledValue(unsigned long index) const
{
    checkIndex(index);
    return m_values[static_cast<qsizetype>(index)];
}

double DataLine::GetScaledValue(unsigned long index) const
{
    return m_scale.getScaled(GetUnscaledValue(index));
}

bool DataLine::IsValid(unsigned long index) const
{
    checkIndex(index);
    return m_valid[static_cast<qsizetype>(index)];
}

double DataLine::GetUnscaledError(unsigned long index) const
{
    checkHasErrors();
    checkIndex(index);
    return m_errors[static_cast<qsizetype>(index)];
}

double DataLine::GetScaledError(unsigned long index) const
{
    return ScaleError(GetUnscaledError(index));
}

QList<double> DataLine::GetScaledValues() const
{
    QList<double> scaled;
    scaled.reserve(m_values.size());
    for (const double value : m_values)
        scaled.append(m_scale.getScaled(value));
    return scaled;
}

QList<double> DataLine::GetUnscaledErrors() const
{
    checkHasErrors();
    return m_errors;
}

QList<double> DataLine::GetScaledErrors() const
{
    checkHasErrors();
    QList<double> scaled;
    scaled.reserve(m_errors.size());
    for (const double error : m_errors)
        scaled.append(ScaleError(error));
    return scaled;
}

Hn::LinearScale DataLine::GetErrorScale() const
{
    return Hn::LinearScale(std::abs(m_scale.getFactor()), 0.0, m_scale.getUnit(), m_errorDescription);
}

// With factor -2 an error of 3 becomes 6, and UnscaleError turns 6 back into 3. The offset plays
// no part, because shifting a value does not change how uncertain it is.
double DataLine::ScaleError(double error) const
{
    return std::abs(error * std::abs(m_scale.getFactor()));
}

double DataLine::UnscaleError(double error) const
{
    return std::abs(error / std::abs(m_scale.getFactor()));
}

void DataLine::SetScale(const Hn::LinearScale& scale)
{
    m_scale.set(scale);
    if (m_errorDescription.isEmpty())
        m_errorDescription = uncertaintyOf(scale.getDescription());
}

// For the key "Type" the tag "Type=Raw" gives "Raw". "SubType=Raw" and "Type=" do not match, since
// the pattern must cover the whole tag and asks for content, nor do "type=Raw" and "Type =Raw", as
// case and spaces count here. Tags are tried in list order.
QString DataLine::GetTagContent(const QString& key) const
{
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("^") + key + QStringLiteral("=.{1,}")));
    for (const QString& tag : m_tags)
    {
        if (pattern.match(tag).hasMatch())
            return QString(tag).remove(key + QLatin1Char('='));
    }
    return QString();
}
} // namespace DataObjects

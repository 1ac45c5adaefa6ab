/*
 * Implements a text label that can be cloned, compared and written to or read from settings. While
 * the program's static objects are initialised, it registers a creator function under its type id;
 * the creator makes a blank label, which DeserializeFrom can then fill. The setters store their
 * values as given, except for the font style.
 */
#include "Core/DataObjects/TextShape.h"

#include "Core/DataObjects/ShapeSettings.h"

namespace DataObjects
{
namespace
{
std::unique_ptr<ShapeBase> createText()
{
    return std::make_unique<TextShape>(QString(), QString(), 0.0, 0.0, Math::Point2T<double>(0.0, 0.0));
}

// The variable exists for its initialiser, which performs the registration; removing it as unused
// would leave the type id without this creator.
const bool registered = Private::registerShapeCreator(TextShape::GetStaticTypeId(), createText);
} // namespace

TextShape::TextShape(const QString& text, const QString& fontName, double fontSize, double angle,
                     const Math::Point2T<double>& position)
    : m_text(text), m_fontName(fontName), m_fontSize(fontSize), m_angle(angle), m_position(position)
{
}

TextShape::~TextShape() = default;

QString TextShape::GetStaticTypeId()
{
    return QStringLiteral("Text");
}

QString TextShape::GetTypeId() const
{
    return GetStaticTypeId();
}

std::unique_ptr<I_Shape> TextShape::Clone() const
{
    auto clone = std::make_unique<TextShape>(m_text, m_fontName, m_fontSize, m_angle, m_position);
    // The constructor has no style parameter and leaves the style at 0, so it is copied
    // separately. Direct assignment also keeps bits that SetFontStyle would mask out, so the clone
    // compares equal in style.
    clone->m_fontStyle = m_fontStyle;
    return clone;
}

bool TextShape::operator==(const I_Shape& other) const
{
    const auto* shape = dynamic_cast<const TextShape*>(&other);
    // The null test has to come first: the cast gives null for a shape of another class, and the
    // later operands dereference it.
    return shape != nullptr && ShapeBase::operator==(other) && m_text == shape->m_text &&
           m_fontName == shape->m_fontName && m_fontSize == shape->m_fontSize && m_fontStyle == shape->m_fontStyle &&
           m_angle == shape->m_angle && m_position == shape->m_position;
}

// The keys and value types here have to agree with those in DeserializeFrom, so change both
// together.
void TextShape::SerializeTo(Storage::Settings& node) const
{
    ShapeBase::SerializeTo(node);
    node.Set(QStringLiteral("Text"), m_text);
    node.Set(QStringLiteral("FontName"), m_fontName);
    node.Set(QStringLiteral("FontSize"), m_fontSize);
    node.Set(QStringLiteral("FontStyle"), m_fontStyle);
    node.Set(QStringLiteral("Angle"), m_angle);
    node.Set(QStringLiteral("Position"), m_position);
}

void TextShape::DeserializeFrom(const Storage::Settings& node)
{
    ShapeBase::DeserializeFrom(node);
    m_text = Private::readSetting(node, QStringLiteral("Text"), QString());
    m_fontName = Private::readSetting(node, QStringLiteral("FontName"), QString());
    m_fontSize = Private::readSetting(node, QStringLiteral("FontSize"), 0.0);
    m_fontStyle = Private::readSetting(node, QStringLiteral("FontStyle"), 0);
    m_angle = Private::readSetting(node, QStringLiteral("Angle"), 0.0);
    m_position = Private::readSetting(node, QStringLiteral("Position"), Math::Point2T<double>());
}

void TextShape::SetText(const QString& text)
{
    m_text = text;
}

void TextShape::SetFontName(const QString& fontName)
{
    m_fontName = fontName;
}

void TextShape::SetFontSize(double fontSize)
{
    m_fontSize = fontSize;
}

void TextShape::SetFontStyle(int style)
{
    // The mask is 1 | 2 | 4 = 7, so a style of 13 is stored as 5, italic and bold.
    m_fontStyle = style & (Italic | Underline | Bold);
}

void TextShape::SetAngle(double angle)
{
    m_angle = angle;
}

void TextShape::SetPosition(const Math::Point2T<double>& position)
{
    m_position = position;
}
} // namespace DataObjects

#pragma once

#include "Core/DataObjects/Shape.h"

#include "Core/Common/Point.h"

namespace DataObjects
{
//! A text label. Settings keys after "Name": "Text", "FontName" (string), "FontSize"
//! (double), "FontStyle" (int32, style bits; read unmasked), "Angle" (double),
//! "Position" (point2D). Font size and angle carry no unit; nothing is compared with
//! a tolerance.
class WEXBASE_EXPORT TextShape : public ShapeBase
{
public:
    enum StyleBits : int
    {
        Italic = 1,
        Underline = 2,
        Bold = 4,
    };

    //! Font style 0.
    TextShape(const QString& text, const QString& fontName, double fontSize, double angle,
              const Math::Point2T<double>& position);
    ~TextShape() override;

    static QString GetStaticTypeId();
    QString GetTypeId() const override;
    std::unique_ptr<I_Shape> Clone() const override;
    bool operator==(const I_Shape& other) const override;
    void SerializeTo(Storage::Settings& node) const override;
    void DeserializeFrom(const Storage::Settings& node) override;
    virtual void SetText(const QString& text);
    virtual void SetFontName(const QString& fontName);
    virtual void SetFontSize(double fontSize);
    //! Keeps the italic, underline and bold bits only.
    virtual void SetFontStyle(int style);
    virtual void SetAngle(double angle);
    virtual void SetPosition(const Math::Point2T<double>& position);

    QString GetText() const { return m_text; }
    QString GetFontName() const { return m_fontName; }
    double GetFontSize() const { return m_fontSize; }
    int FontStyle() const { return m_fontStyle; }
    bool IsItalic() const { return (m_fontStyle & Italic) != 0; }
    bool IsUnderline() const { return (m_fontStyle & Underline) != 0; }
    bool IsBold() const { return (m_fontStyle & Bold) != 0; }
    double GetAngle() const { return m_angle; }
    Math::Point2T<double> GetPosition() const { return m_position; }

private:
    QString m_text;
    QString m_fontName;
    double m_fontSize = 0.0;
    int m_fontStyle = 0;
    double m_angle = 0.0;
    Math::Point2T<double> m_position;
};
} // namespace DataObjects

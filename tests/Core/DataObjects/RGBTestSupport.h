#pragma once

// Colour test data: random Bayer mosaics and colour images with every companion, a
// per-pixel demosaicing reference written straight from the rule, and descriptions of
// images for comparisons with readable differences.

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace RGBTests
{
//! The four arrangement codes and their cells.
struct Arrangement
{
    int code;
    const char* cell; //!< row 0 / row 1, e.g. "RG/GB"
};

inline void PrintTo(const Arrangement& a, std::ostream* os)
{
    *os << a.code << " " << a.cell;
}

inline const std::vector<Arrangement>& arrangements()
{
    static const std::vector<Arrangement> all = {{1, "RG/GB"}, {257, "GR/BG"}, {513, "GB/RG"}, {769, "BG/GR"}};
    return all;
}

//! The colour letter of pixel (x, y) in the 2 x 2 cell text.
inline char colourAt(const char* cell, unsigned int x, unsigned int y)
{
    return cell[(y % 2) * 3 + (x % 2)];
}

//! "Kind: message" of the RTE exception the function throws ("" when it throws none).
//! Kind is the most derived of the classes the colour conversions throw.
template <typename F>
std::string thrown(F&& f)
{
    try
    {
        f();
    }
    catch (const RTE::VerificationFailed& e)
    {
        return "VerificationFailed: " + e.message().toStdString();
    }
    catch (const RTE::InvalidArgumentError& e)
    {
        return "InvalidArgumentError: " + e.message().toStdString();
    }
    catch (const RTE::OutOfRangeError& e)
    {
        return "OutOfRangeError: " + e.message().toStdString();
    }
    catch (const RTE::NotImplemented& e)
    {
        return "NotImplemented: " + e.message().toStdString();
    }
    catch (const RTE::Exception& e)
    {
        return std::string(typeid(e) == typeid(RTE::Exception) ? "Exception: " : "other RTE exception: ") +
               e.message().toStdString();
    }
    return "";
}

inline Hn::LinearScale scale(double factor, double offset, const char* unit, const char* description)
{
    return Hn::LinearScale(factor, offset, QString::fromLatin1(unit), QString::fromLatin1(description));
}

//! A mosaic of random 16-bit values with "RGBFrame" = code.
inline DataObjects::Image<unsigned short> randomMosaic(unsigned int width, unsigned int height, int code,
                                                       unsigned int seed)
{
    std::mt19937 random(seed);
    DataObjects::Image<unsigned short> mosaic(width, height, true);
    for (unsigned short& value : mosaic)
        value = static_cast<unsigned short>(random() & 0xFFFFu);
    mosaic.GetAttributes().setValue<int>(Attr::rgbFrame, code);
    return mosaic;
}

//! Demosaicing of one pixel at a time, as the rule reads: the neighbourhood mirrored into
//! the image, green pixels averaging two neighbours per colour, red and blue pixels their
//! four sides and four corners.
inline std::vector<DataObjects::Rgb16> referenceDemosaic(const DataObjects::Image<unsigned short>& mosaic,
                                                         const char* cell)
{
    const unsigned int w = mosaic.GetWidth();
    const unsigned int h = mosaic.GetHeight();
    const auto px = [&](unsigned int x, unsigned int y, int dx, int dy) -> unsigned int {
        const unsigned int mx = dx < 0 ? (x == 0 ? 1 : x - 1) : dx > 0 ? (x == w - 1 ? x - 1 : x + 1) : x;
        const unsigned int my = dy < 0 ? (y == 0 ? 1 : y - 1) : dy > 0 ? (y == h - 1 ? y - 1 : y + 1) : y;
        return mosaic(mx, my);
    };
    std::vector<DataObjects::Rgb16> out;
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x)
        {
            const unsigned int c = px(x, y, 0, 0);
            const unsigned int ns = (px(x, y, 0, -1) + px(x, y, 0, 1)) / 2;
            const unsigned int we = (px(x, y, -1, 0) + px(x, y, 1, 0)) / 2;
            const unsigned int sides = (px(x, y, 0, -1) + px(x, y, 0, 1) + px(x, y, -1, 0) + px(x, y, 1, 0)) / 4;
            const unsigned int corners = (px(x, y, -1, -1) + px(x, y, 1, -1) + px(x, y, -1, 1) + px(x, y, 1, 1)) / 4;
            const auto u16 = [](unsigned int v) { return static_cast<unsigned short>(v); };
            switch (colourAt(cell, x, y))
            {
            case 'R':
                out.emplace_back(u16(c), u16(sides), u16(corners));
                break;
            case 'B':
                out.emplace_back(u16(corners), u16(sides), u16(c));
                break;
            default:
                // A green pixel with red above and below, or with red left and right.
                if (colourAt(cell, x, y + 1) == 'R')
                    out.emplace_back(u16(ns), u16(c), u16(we));
                else
                    out.emplace_back(u16(we), u16(c), u16(ns));
            }
        }
    return out;
}

//! A colour image with random channels up to maxChannel, every fourth pixel invalid, its
//! own scales, text attributes and a float field "Speed" with an intensity scale.
inline DataObjects::RGBImage randomImage(unsigned int width, unsigned int height, unsigned int maxChannel,
                                         unsigned int seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned int> channel(0, maxChannel);
    DataObjects::RGBImage image(width, height, DataObjects::Rgb16(), true);
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
        {
            image(x, y) = DataObjects::Rgb16(static_cast<unsigned short>(channel(random)),
                                             static_cast<unsigned short>(channel(random)),
                                             static_cast<unsigned short>(channel(random)));
            image.SetMaskValid(x, y, (x + y * width + seed) % 4 != 0);
        }
    image.SetScaleX(scale(0.5, 1.0 + seed, "mm", "x"));
    image.SetScaleY(scale(0.25, -2.0, "mm", "y"));
    image.SetScaleI(scale(2.0, 0.5, "counts", "light"));
    image.GetAttributes().setAV("Name", "frame " + std::to_string(seed));
    image.GetAttributes().setAV("Camera", "colour");
    auto speed = image.GetScalarFields().AddT<float>(QStringLiteral("Speed"));
    for (std::uint64_t i = 0; i < speed->size(); ++i)
        (*speed)[i] = 0.25f * float(i) - float(seed);
    speed->SetScaleI(scale(4.0, 1.0, "m/s", "speed"));
    return image;
}

inline std::string describe(const Hn::LinearScale& s)
{
    std::ostringstream text;
    text << s.getFactor() << " " << s.getOffset() << " '" << s.getUnit().toStdString() << "' '"
         << s.getDescription().toStdString() << "'";
    return text.str();
}

//! name=text of every attribute, one per line, except the names listed.
inline std::string describe(const DataObjects::Attributes& attributes, const std::vector<std::string>& except = {})
{
    std::string text;
    for (const DataObjects::Attribute& a : attributes.toStdVector())
        if (std::find(except.begin(), except.end(), a.name) == except.end())
            text += a.name + "=" + a.value.toStdString() + "\n";
    return text;
}

inline std::string describe(const DataObjects::ScalarFields& fields)
{
    std::ostringstream text;
    for (const QString& name : fields.GetNames())
    {
        const auto field = fields.Get(name);
        text << name.toStdString() << " type " << field->GetDataType() << " scale " << describe(field->GetScaleI())
             << ":";
        if (const auto* f = dynamic_cast<const DataObjects::ScalarField<float>*>(field.get()))
            for (std::uint64_t i = 0; i < f->size(); ++i)
                text << " " << (*f)[i];
        text << "\n";
    }
    return text.str();
}

inline std::string describe(const DataObjects::Mask& mask)
{
    std::string text;
    for (unsigned int y = 0; y < mask.GetHeight(); ++y)
    {
        for (unsigned int x = 0; x < mask.GetWidth(); ++x)
            text += mask.IsValid(x, y) ? '1' : '0';
        text += '\n';
    }
    return text;
}

inline std::string describePixels(const DataObjects::RGBImage& image)
{
    std::ostringstream text;
    for (unsigned int y = 0; y < image.GetHeight(); ++y)
    {
        for (unsigned int x = 0; x < image.GetWidth(); ++x)
            text << " (" << image(x, y).red << "," << image(x, y).green << "," << image(x, y).blue << ")";
        text << "\n";
    }
    return text.str();
}

//! Size, pixels, mask, X, Y and intensity scales and scalar fields, without attributes.
inline std::string describeData(const DataObjects::RGBImage& image)
{
    return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + "\npixels\n" +
           describePixels(image) + "mask\n" + describe(image.GetMask()) + "scales " + describe(image.GetScaleX()) +
           " | " + describe(image.GetScaleY()) + " | " + describe(image.GetScaleI()) + "\nfields\n" +
           describe(image.GetScalarFields());
}

template <typename T>
std::string describeData(const DataObjects::Image<T>& image)
{
    std::ostringstream text;
    text << image.GetWidth() << "x" << image.GetHeight() << "\npixels\n";
    for (unsigned int y = 0; y < image.GetHeight(); ++y)
    {
        for (unsigned int x = 0; x < image.GetWidth(); ++x)
            text << " " << +image(x, y);
        text << "\n";
    }
    text << "mask\n"
         << describe(image.GetMask()) << "scales " << describe(image.GetScaleX()) << " | "
         << describe(image.GetScaleY()) << " | " << describe(image.GetScaleI()) << "\nfields\n"
         << describe(image.GetScalarFields());
    return text.str();
}
} // namespace RGBTests

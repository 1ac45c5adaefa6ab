#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace RTE
{
//! One colour entry of a parameter map (blue, green, red, reserved).
struct RGBQuadParameter
{
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;

    friend bool operator==(const RGBQuadParameter&, const RGBQuadParameter&) = default;
};

//! The value of one parameter; the order of the alternatives is fixed.
using ParameterValue = std::variant<bool, int, unsigned long, std::string, QString, std::vector<RGBQuadParameter>,
                                    std::vector<std::string>>;

//! Ordered, case-sensitive map of named parameters: the settings of the
//! compression codecs and the import and export parameters of buffer files.
using ParameterMap = std::map<std::string, ParameterValue>;
} // namespace RTE

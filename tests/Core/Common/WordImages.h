#pragma once

// Word blocks for the tests of the word codecs: conversion between 16-bit words
// and their little-endian bytes, and a table of test images.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace WordImages
{
using Words = std::vector<std::uint16_t>;
using Bytes = std::vector<std::uint8_t>;

inline Bytes toBytes(const Words& words)
{
    Bytes bytes;
    bytes.reserve(words.size() * 2);
    for (std::uint16_t w : words)
    {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

inline Words toWords(const Bytes& bytes)
{
    Words words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

struct Image
{
    std::string name;
    int width = 0;
    int height = 0;
    Words pixels; // line after line
};

//! Images that exercise every code path of the word codecs: ramps across the
//! whole 16-bit range, noise, flat areas, steps, one-row and one-column images
//! and odd widths.
inline std::vector<Image> testImages()
{
    std::vector<Image> images;
    const auto add = [&images](std::string name, int width, int height, auto pixel) {
        Image image{std::move(name), width, height, {}};
        image.pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.pixels.push_back(static_cast<std::uint16_t>(pixel(x, y)));
        images.push_back(std::move(image));
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyWord(0, 65535);
    std::uniform_int_distribution<int> smallStep(-7, 7);
    std::uniform_int_distribution<int> byteStep(-126, 126);
    std::uniform_int_distribution<int> mixedStep(-300, 300);

    add("flat", 16, 9, [](int, int) { return 1234; });
    add("zero", 8, 8, [](int, int) { return 0; });
    add("horizontal ramp", 64, 5, [](int x, int) { return x * 1024 + 3; });
    add("vertical ramp", 3, 70, [](int, int y) { return y * 937; });
    add("full range ramp", 257, 2, [](int x, int y) { return (x * 255 + y) & 0xFFFF; });
    add("diagonal ramp", 33, 31, [](int x, int y) { return 40 * x + 17 * y; });
    add("noise", 37, 23, [&](int, int) { return anyWord(random); });
    {
        int value = 30000;
        add("small steps", 61, 11, [&](int, int) { return value = (value + smallStep(random)) & 0xFFFF; });
        add("byte steps", 29, 13, [&](int, int) { return value = (value + byteStep(random)) & 0xFFFF; });
        add("mixed steps", 45, 17, [&](int, int) { return value = (value + mixedStep(random)) & 0xFFFF; });
    }
    add("alternating extremes", 300, 3, [](int x, int y) { return (x + y) % 2 ? 65535 : 0; });
    add("steps of 1000", 511, 2, [](int x, int) { return (x * 1000) & 0xFFFF; });
    add("flat areas and edges", 40, 12, [](int x, int y) { return (x / 10 + y / 4) % 2 ? 4000 : 100; });
    add("one row", 100, 1, [](int x, int) { return 50 + x * x; });
    add("one column", 1, 100, [](int, int y) { return 50 + y * y; });
    add("one pixel", 1, 1, [](int, int) { return 65535; });
    for (int width : {2, 3, 5, 6, 7, 9, 13})
        add("odd width " + std::to_string(width), width, 4, [&](int, int) { return anyWord(random) >> 3; });
    // Runs of small differences of every length around the shortest packed run.
    {
        Image image{"small runs of 5 to 10", 0, 1, {}};
        int value = 500;
        for (int run = 5; run <= 10; ++run)
        {
            value += 1000;
            image.pixels.push_back(static_cast<std::uint16_t>(value));
            for (int i = 0; i < run; ++i)
                image.pixels.push_back(static_cast<std::uint16_t>(value += (i % 2 ? -3 : 4)));
        }
        image.width = static_cast<int>(image.pixels.size());
        images.push_back(std::move(image));
    }
    // Long runs of whole values around the largest group, on two lines.
    add("whole runs", 600, 2, [](int x, int y) { return (x + y) % 2 ? 20000 + x : 50000 - x; });
    return images;
}
} // namespace WordImages

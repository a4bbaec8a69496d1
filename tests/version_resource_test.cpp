// What folder2pop.exe and folder2pop-tree.exe say they are, read from the
// files as Windows reads them: the version information in the resource section
// (what Explorer's Properties show) and the application manifest.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"

#include "tests/support/program_runner.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

constexpr std::uint32_t RT_VERSION = 16;
constexpr std::uint32_t RT_MANIFEST = 24;
constexpr std::uint32_t FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;

// A portable executable's bytes, read little-endian; out of range reads as 0
// and marks the file as broken.
struct Image {
    std::string bytes;
    bool broken = false;

    std::uint32_t read(std::size_t at, std::size_t size)
    {
        if (at > bytes.size() || bytes.size() - at < size) {
            broken = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = size; i > 0; --i) {
            value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
        }
        return value;
    }
    std::uint32_t u16(std::size_t at)
    {
        return read(at, 2);
    }
    std::uint32_t u32(std::size_t at)
    {
        return read(at, 4);
    }
};

// Where the resource table starts, in the file and in memory.
struct ResourceTable {
    std::size_t file_offset = 0;
    std::uint32_t address = 0;
};

// The resource table, found in the section that holds its address.
bool find_resource_table(Image& image, ResourceTable& resources)
{
    const std::uint32_t header = image.u32(0x3C);
    if (image.u16(0) != 0x5A4D || image.u32(header) != 0x4550) {  // "MZ", "PE\0\0"
        return false;
    }
    const std::uint32_t sections = image.u16(header + 6);
    const std::size_t optional = header + 24;
    if (image.u16(optional) != 0x20B) {  // PE32+, a 64-bit program
        return false;
    }
    const std::uint32_t table_address = image.u32(optional + 112 + 2 * 8);
    const std::size_t first_section = optional + image.u16(header + 20);
    for (std::uint32_t i = 0; i < sections && !image.broken; ++i) {
        const std::size_t entry = first_section + 40 * i;
        const std::uint32_t address = image.u32(entry + 12);
        const std::uint32_t size = image.u32(entry + 16);
        if (table_address >= address && table_address - address < size) {
            resources.file_offset = image.u32(entry + 20) + (table_address - address);
            resources.address = table_address;
            return !image.broken;
        }
    }
    return false;
}

// The bytes of the first resource of a type (first name, first language).
std::string resource_of_type(Image& image, std::uint32_t type)
{
    ResourceTable resources;
    if (!find_resource_table(image, resources)) {
        return "";
    }
    // Three levels of tables: type, name, language. Each entry holds an
    // offset from the resource table's start, its high bit set when it leads to the
    // next table; a language's leads to the data's entry.
    std::uint32_t offset = 0;
    for (int level = 0; level < 3; ++level) {
        const std::size_t table = resources.file_offset + offset;
        const std::uint32_t entries = image.u16(table + 12) + image.u16(table + 14);
        std::uint32_t found = 0;
        for (std::uint32_t i = 0; i < entries && found == 0; ++i) {
            const std::size_t entry = table + 16 + 8 * i;
            if (level > 0 || image.u32(entry) == type) {
                found = image.u32(entry + 4);
            }
        }
        const bool leads_to_table = (found >> 31) != 0;
        if (found == 0 || image.broken || leads_to_table != (level < 2)) {
            return "";
        }
        offset = found & 0x7FFFFFFF;
    }
    // The data's entry: its address in memory and its size.
    const std::size_t leaf = resources.file_offset + offset;
    const std::uint32_t address = image.u32(leaf);
    const std::uint32_t size = image.u32(leaf + 4);
    const std::size_t start = resources.file_offset + (address - resources.address);
    if (image.broken || address < resources.address || start > image.bytes.size() ||
        image.bytes.size() - start < size) {
        return "";
    }
    return image.bytes.substr(start, size);
}

// Version information is a tree of blocks: length, value length, type
// (1: text), a UTF-16 key, then the value and the children, each aligned to
// four bytes. Collects the fixed numbers and every text value by its key.
struct VersionInfo {
    std::string file_version;  // from the fixed part, "1.2.3.4"
    std::string product_version;
    std::map<std::string, std::string> texts;
};

// The UTF-16 text from at up to its NUL or the end, as ASCII (any other unit
// as "?"); at moves past the NUL.
std::string ascii_text(Image& block, std::size_t& at, std::size_t end)
{
    std::string text;
    for (; at + 2 <= end; at += 2) {
        const std::uint32_t unit = block.u16(at);
        if (unit == 0) {
            at += 2;
            break;
        }
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

std::size_t aligned(std::size_t at)
{
    return (at + 3) & ~std::size_t{3};
}

std::string dotted_version(std::uint32_t high, std::uint32_t low)
{
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

void read_version_block(Image& block, std::size_t at, std::size_t end, VersionInfo& info)
{
    const std::size_t length = block.u16(at);
    const std::size_t value_length = block.u16(at + 2);
    const bool is_text = block.u16(at + 4) == 1;
    if (length < 6 || end - at < length || block.broken) {
        return;
    }
    end = at + length;
    std::size_t next = at + 6;
    const std::string key = ascii_text(block, next, end);
    next = aligned(next);
    if (is_text && value_length > 0) {
        std::size_t value = next;
        info.texts[key] = ascii_text(block, value, std::min(end, next + 2 * value_length));
        next = aligned(next + 2 * value_length);
    } else if (!is_text && value_length > 0) {
        if (key == "VS_VERSION_INFO" && block.u32(next) == FIXED_FILE_INFO_SIGNATURE) {
            info.file_version = dotted_version(block.u32(next + 8), block.u32(next + 12));
            info.product_version = dotted_version(block.u32(next + 16), block.u32(next + 20));
        }
        next = aligned(next + value_length);
    }
    while (next + 6 <= end && !block.broken) {
        const std::size_t child_length = block.u16(next);
        if (child_length == 0) {
            return;
        }
        read_version_block(block, next, end, info);
        next = aligned(next + child_length);
    }
}

// Each Windows program: its file, and what it says of itself.
struct ProgramCase {
    const char* name;
    const std::string& (*path)();
    const char* description;
    const char* file_name;
    const char* banner_words;
};

class WindowsProgram : public testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override
    {
        if (!program_is_for_windows()) {
            GTEST_SKIP() << "only a Windows program carries resources";
        }
        image_.bytes = read_file(GetParam().path());
    }

    Image image_;
};

// "1.0.0" as the four numbers of the fixed part: "1.0.0.0".
std::string four_part_version()
{
    std::string version = FOLDER2POP_VERSION;
    for (auto dots = std::count(version.begin(), version.end(), '.'); dots < 3; ++dots) {
        version += ".0";
    }
    return version;
}

TEST_P(WindowsProgram, VersionInformationNamesTheProgramAndItsVersion)
{
    Image version{resource_of_type(image_, RT_VERSION)};
    ASSERT_FALSE(version.bytes.empty()) << "no version information";
    VersionInfo info;
    read_version_block(version, 0, version.bytes.size(), info);
    EXPECT_EQ(info.file_version, four_part_version());
    EXPECT_EQ(info.product_version, four_part_version());
    EXPECT_EQ(info.texts["FileVersion"], FOLDER2POP_VERSION);
    EXPECT_EQ(info.texts["ProductVersion"], FOLDER2POP_VERSION);
    EXPECT_EQ(info.texts["ProductName"], "folder2pop");
    EXPECT_EQ(info.texts["FileDescription"], GetParam().description);
    EXPECT_EQ(info.texts["LegalCopyright"], "Copyright (c) the folder2pop authors");
    EXPECT_EQ(info.texts["OriginalFilename"], GetParam().file_name);
}

TEST_P(WindowsProgram, ManifestNamesWindows7To11)
{
    const std::string manifest = resource_of_type(image_, RT_MANIFEST);
    ASSERT_FALSE(manifest.empty()) << "no application manifest";
    const std::string name =
        std::string(GetParam().file_name, std::strlen(GetParam().file_name) - 4);
    EXPECT_NE(manifest.find("name=\"" + name + "\""), std::string::npos);
    EXPECT_NE(manifest.find("<description>" + name + " " FOLDER2POP_VERSION " - " +
                            GetParam().banner_words + "</description>"),
              std::string::npos);
    EXPECT_NE(manifest.find("version=\"" + four_part_version() + "\""), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    for (const char* windows : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a",     // 7
                                "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",     // 8
                                "1f676c76-80e1-4239-95bb-83d0f6d0da78",     // 8.1
                                "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {  // 10 and 11
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + windows + "}\"/>"),
                  std::string::npos)
            << windows;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WindowsProgram,
    testing::Values(ProgramCase{"Folder2pop", program_under_test,
                                "Mail folder to POP files converter", "folder2pop.exe",
                                "mail folder to POP files converter"},
                    ProgramCase{"Folder2popTree", tree_program_under_test,
                                "Mail tree to POP directories converter", "folder2pop-tree.exe",
                                "mail tree to POP directories converter"}),
    case_name<ProgramCase>);

}  // namespace

// POP file names from the clock. Only the name handed out just before is
// avoided: no counter and no look at the directory, so a clock set back can
// repeat a name (the run then refuses to overwrite and asks again).
#include "naming/pop_file_name.hpp"

#include <cstring>

namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TENTH_MILLISECONDS = 100;

std::uint32_t as_count(int field)
{
    return field < 0 ? 0U : static_cast<std::uint32_t>(field);
}

// 12 x month + day - 1: a month weighs only 12 days, not 31, so up to three
// dates of a year (at least 16 days apart) share an index, and so a name.
// A day below 1 counts as 1, so that no reading can wrap the count.
std::uint32_t day_index(const ClockReading& reading)
{
    const std::uint32_t day = as_count(reading.day);
    return 12U * as_count(reading.month) + (day > 0U ? day - 1U : 0U);
}

std::uint32_t time_count(const ClockReading& reading)
{
    const std::uint32_t hours = 24U * day_index(reading) + as_count(reading.hour);
    const std::uint32_t minutes = 60U * hours + as_count(reading.minute);
    const std::uint32_t seconds = 60U * minutes + as_count(reading.second);
    const std::uint32_t tenths = (as_count(reading.millisecond) / TENTH_MILLISECONDS) % 10U;
    return 10U * seconds + tenths;
}

}  // namespace

char base36_digit(std::uint32_t value)
{
    if (value > 35U) {
        return '!';
    }
    if (value >= 26U) {
        return static_cast<char>('0' + (value - 26U));
    }
    return static_cast<char>('A' + value);
}

void encode_pop_name_stem(const ClockReading& reading, char* stem)
{
    const std::uint32_t years = as_count(reading.year - 1900);
    const std::uint32_t count = time_count(reading);
    stem[0] = base36_digit(years / BASE);
    stem[1] = base36_digit(years % BASE);
    stem[2] = base36_digit(count / (BASE * BASE * BASE * BASE * BASE));
    stem[3] = base36_digit(count / (BASE * BASE * BASE * BASE) % BASE);
    stem[4] = base36_digit(count / (BASE * BASE * BASE) % BASE);
    stem[5] = base36_digit(count / (BASE * BASE) % BASE);
    stem[6] = base36_digit(count / BASE % BASE);
    stem[7] = base36_digit(count % BASE);
}

const char* make_pop_file_name(PopFileName& name, PreviousName& previous, const Clock& clock)
{
    ClockReading reading{};
    for (;;) {
        clock.read(reading);
        encode_pop_name_stem(reading, name.text);
        if (std::memcmp(name.text, previous.stem, POP_NAME_STEM_LENGTH) != 0) {
            break;
        }
        // Same tenth as the last name: sleep until the next tenth is due
        // rather than spin on the clock.
        const std::uint32_t into_tenth = as_count(reading.millisecond) % TENTH_MILLISECONDS;
        clock.sleep_milliseconds(TENTH_MILLISECONDS - into_tenth);
    }
    std::memcpy(previous.stem, name.text, POP_NAME_STEM_LENGTH);
    std::memcpy(name.text + POP_NAME_STEM_LENGTH, POP_NAME_EXTENSION, sizeof POP_NAME_EXTENSION);
    return name.text;
}

void make_temporary_name(const PopFileName& name, PopFileName& temporary)
{
    std::memcpy(temporary.text, name.text, POP_NAME_STEM_LENGTH);
    std::memcpy(temporary.text + POP_NAME_STEM_LENGTH, TEMPORARY_NAME_EXTENSION,
                sizeof TEMPORARY_NAME_EXTENSION);
}

namespace {

// Whether the name is a stem of the clock's characters and the extension.
bool has_stem_and(const char* name, const char* extension)
{
    if (std::strlen(name) != POP_FILE_NAME_LENGTH) {
        return false;
    }
    for (std::size_t i = 0; i < POP_NAME_STEM_LENGTH; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!')) {
            return false;
        }
    }
    return std::strcmp(name + POP_NAME_STEM_LENGTH, extension) == 0;
}

}  // namespace

bool is_pop_or_temporary_name(const char* name)
{
    return has_stem_and(name, POP_NAME_EXTENSION) || has_stem_and(name, TEMPORARY_NAME_EXTENSION);
}

bool is_pop_name(const char* name)
{
    return has_stem_and(name, POP_NAME_EXTENSION);
}

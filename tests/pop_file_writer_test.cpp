// The POP file writer on the fake platform's files, driven directly: what the
// run cannot reach on its own, as a ".TMP" name more than the writer's list
// holds.
#include "app/pop_file_writer.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_platform.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

PopFileName pop_name(const std::string& text)
{
    PopFileName name{};
    text.copy(name.text, sizeof name.text - 1);
    return name;
}

// Files made under their ".TMP" names and named by a hard link, in a
// directory of the test's own.
class PopFileWriter : public testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::file_faults.temporary_names = true;
        SystemError error = 0;
        ASSERT_TRUE(fake::files().open_directory(dir.path().c_str(), directory, error));
        prepare_pop_files(*pop, fake::files(), directory);
    }

    void TearDown() override
    {
        fake::files().close_directory(directory);
    }

    // Writes a message under the name given and names it there while no
    // removal is allowed: its ".TMP" name stays, in the list of taken names.
    void name_leaving_temporary(const char* name)
    {
        fake::file_faults.fail_release = true;
        ASSERT_EQ(start_pop_file(*pop, pop_name(name)), CREATE_DONE);
        ASSERT_TRUE(write_pop_file(*pop, "x\n", 2));
        ASSERT_TRUE(complete_pop_file(*pop));
        ASSERT_EQ(name_pop_file(*pop, pop_name(name)), NAME_DONE_TEMPORARY_LEFT);
        fake::file_faults.fail_release = false;
    }

    TempDir dir;
    Directory directory = {NO_FILE, nullptr};
    std::unique_ptr<PopFile> pop = std::make_unique<PopFile>();
};

// The list holds two names, all a run can take before it stops. Should a
// third come, the file it is for fails, shown by that name with no reason,
// and goes; the names listed stay listed.
TEST_F(PopFileWriter, FileWhoseOwnTemporaryNameDoesNotFitFails)
{
    name_leaving_temporary("C2AT44C5.POP");
    name_leaving_temporary("C2AT44C6.POP");
    ASSERT_EQ(pop->taken_count, 2U);

    ASSERT_EQ(start_pop_file(*pop, pop_name("C2AT44C7.POP")), CREATE_DONE);
    EXPECT_FALSE(write_pop_file(*pop, "three\n", 6));
    EXPECT_FALSE(complete_pop_file(*pop));
    EXPECT_STREQ(pop->failed_name.text, "C2AT44C7.TMP");
    EXPECT_EQ(pop->error, 0U);
    discard_pop_file(*pop);
    EXPECT_EQ(
        list_directory(dir.path()),
        (std::vector<std::string>{"C2AT44C5.POP", "C2AT44C5.TMP", "C2AT44C6.POP", "C2AT44C6.TMP"}));
    ASSERT_EQ(pop->taken_count, 2U);
    EXPECT_STREQ(pop->taken[0].text, "C2AT44C5.TMP");
    EXPECT_STREQ(pop->taken[1].text, "C2AT44C6.TMP");
}

// A file under its own ".TMP" name, going under a later name, holds that
// name's ".TMP" first. Where that name does not fit, the naming fails, shown
// by the held name with no reason; the held name goes, and the file stays
// pending for the run to discard.
TEST_F(PopFileWriter, NamingWhoseHeldNameDoesNotFitFails)
{
    name_leaving_temporary("C2AT44C5.POP");
    ASSERT_EQ(start_pop_file(*pop, pop_name("C2AT44C6.POP")), CREATE_DONE);
    ASSERT_TRUE(write_pop_file(*pop, "two\n", 4));
    ASSERT_TRUE(complete_pop_file(*pop));
    ASSERT_EQ(pop->taken_count, 2U);

    EXPECT_EQ(name_pop_file(*pop, pop_name("C2AT44C7.POP")), NAME_FAILED);
    EXPECT_STREQ(pop->failed_name.text, "C2AT44C7.TMP");
    EXPECT_EQ(pop->error, 0U);
    EXPECT_TRUE(pop_file_is_pending(*pop));
    discard_pop_file(*pop);
    EXPECT_EQ(list_directory(dir.path()),
              (std::vector<std::string>{"C2AT44C5.POP", "C2AT44C5.TMP"}));
    ASSERT_EQ(pop->taken_count, 1U);
    EXPECT_STREQ(pop->taken[0].text, "C2AT44C5.TMP");
}

}  // namespace

// Text columns of a store: the row update and the history insert carry them
// after the integer columns, each quoted with its single quotes doubled.
#include <gtest/gtest.h>

#include "SMProfile.h"

namespace {

const char* const kCols[] = {"Tem", "Name TEXT"};
const char* const kStored[] = {"Tem"};
const tagSMProfile kProfile = {
    0x5F0, "X", "tbX", kCols, 2, kStored, 1, "x", "y", 0x500, NULL, 0, NULL, 0, NULL, 0,
};
const char* const kTextCols[] = {"Name", "Model"};

}  // namespace

TEST(ProfileTexts, RowAndHistoryCarryQuotedTexts) {
    const char* const vals[] = {"O'Neil", ""};
    const tagSMTexts texts = {kTextCols, vals, 2};
    const int v[] = {250};
    char out[512];
    ASSERT_GT(SMUpdRowSql(out, sizeof out, kProfile, 0, 3, v, 7, &texts), 0);
    EXPECT_STREQ("update tbX set DateUpd=datetime(CURRENT_TIMESTAMP,'localtime'),State=0,SnapID=3,"
                 "Tem=250,Name='O''Neil',Model='' where sid=7",
                 out);
    ASSERT_GT(SMInsHisSql(out, sizeof out, kProfile, 2, 0, v, 7, SM_SQL_NOW, &texts), 0);
    EXPECT_STREQ("insert into tbX(SID,DateUpd,State,SnapID,Tem,Name,Model) values(7,"
                 "datetime(CURRENT_TIMESTAMP,'localtime'),2,0,250,'O''Neil','')",
                 out);
    // Without texts the statements are those of the integer columns alone.
    ASSERT_GT(SMUpdRowSql(out, sizeof out, kProfile, 0, 0, v, 7), 0);
    EXPECT_STREQ("update tbX set DateUpd=datetime(CURRENT_TIMESTAMP,'localtime'),State=0,SnapID=0,"
                 "Tem=250 where sid=7",
                 out);
    // A statement whose texts do not fit is not cut.
    EXPECT_EQ(-1, SMUpdRowSql(out, 120, kProfile, 0, 0, v, 7, &texts));
    EXPECT_STREQ("", out);
}

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/browse/DirTreeModel.h"

using namespace vindral;

namespace {

QModelIndex TopOf(QModelIndex I) {
  while (I.parent().isValid()) I = I.parent();
  return I;
}

}  // namespace

TEST(DirTreeModel, HomeAndTheRootStandAtTheTop) {
  QTemporaryDir Home;
  ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Bilder/Urlaub")));
  TDirTreeModel M(Home.path());
  ASSERT_EQ(M.rowCount(), 2);
  EXPECT_EQ(M.FilePath(M.index(0, 0)), QDir(Home.path()).absolutePath());
  EXPECT_EQ(M.FilePath(M.index(1, 0)), QStringLiteral("/"));

  // A folder below home is found under the home root; one elsewhere under "/".
  const QString Deep = Home.path() + QStringLiteral("/Bilder/Urlaub");
  const QModelIndex D = M.IndexOf(Deep);
  ASSERT_TRUE(D.isValid());
  EXPECT_EQ(M.FilePath(D), Deep);
  EXPECT_EQ(TopOf(D).row(), 0);
  EXPECT_EQ(M.FilePath(D.parent()), Home.path() + QStringLiteral("/Bilder"));
  const QModelIndex Usr = M.IndexOf(QStringLiteral("/usr"));
  ASSERT_TRUE(Usr.isValid());
  EXPECT_EQ(TopOf(Usr).row(), 1);
  EXPECT_EQ(M.FilePath(Usr), QStringLiteral("/usr"));
  EXPECT_FALSE(M.IndexOf(Home.path() + QStringLiteral("/missing")).isValid());
  EXPECT_EQ(M.FilePath(QModelIndex()), QString());

  // Rows reached from the top name the same folders as the lookup.
  const QModelIndex Bilder = M.IndexOf(Home.path() + QStringLiteral("/Bilder"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(Bilder) == 1; }, 5000));
  EXPECT_EQ(M.FilePath(M.index(0, 0, Bilder)), Deep);

  // A folder made later shows under its parent.
  if (M.canFetchMore(Bilder)) M.fetchMore(Bilder);
  QTest::qWait(200);
  ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Bilder/Neu")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return M.rowCount(Bilder) == 2; }, 10000));
}

TEST(DirTreeModel, HomeAtTheRootGivesOneRoot) {
  for (const QString& Home : {QString(), QStringLiteral("/")}) {
    SCOPED_TRACE(Home.toStdString());
    TDirTreeModel M(Home);
    ASSERT_EQ(M.rowCount(), 1);
    EXPECT_EQ(M.FilePath(M.index(0, 0)), QStringLiteral("/"));
    EXPECT_FALSE(M.index(1, 0).isValid());
  }
}

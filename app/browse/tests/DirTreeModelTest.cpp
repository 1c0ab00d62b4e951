#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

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

  // A tree over both parts follows a folder going away.
  QTreeView View;
  View.setModel(&M);
  View.expand(Bilder);
  View.expand(M.IndexOf(QStringLiteral("/")));
  View.show();
  const QPersistentModelIndex Neu = M.IndexOf(Home.path() + QStringLiteral("/Bilder/Neu"));
  ASSERT_TRUE(Neu.isValid());
  ASSERT_TRUE(QDir(Home.path() + QStringLiteral("/Bilder/Neu")).removeRecursively());
  EXPECT_TRUE(QTest::qWaitFor([&] { return M.rowCount(Bilder) == 1; }, 10000));
  EXPECT_FALSE(Neu.isValid());
  EXPECT_EQ(M.FilePath(M.index(0, 0, Bilder)), Deep);
  QTest::qWait(100);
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

TEST(DirTreeModel, RemovedHomeIsAnEmptyRoot) {
  QTemporaryDir Parent;
  const QString Home = Parent.path() + QStringLiteral("/home");
  ASSERT_TRUE(QDir().mkpath(Home + QStringLiteral("/Bilder")));
  TDirTreeModel M(Home);
  QTreeView View;
  View.setModel(&M);
  View.show();
  const QModelIndex Top = M.index(0, 0);
  if (M.canFetchMore(Top)) M.fetchMore(Top);
  View.expand(Top);
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(Top) == 1; }, 5000));
  // The folder model watches the folder above home once it has been read.
  const QModelIndex Above = M.IndexOf(Parent.path());
  ASSERT_TRUE(Above.isValid());
  if (M.canFetchMore(Above)) M.fetchMore(Above);
  View.expand(Above);
  QTest::qWait(200);
  ASSERT_TRUE(QDir(Home).removeRecursively());
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(Above) == 0; }, 10000));
  // Not the children of the folder model's own top ("/").
  EXPECT_EQ(M.rowCount(M.index(0, 0)), 0);
  EXPECT_EQ(M.FilePath(M.index(0, 0)), QString());
  EXPECT_EQ(M.FilePath(M.index(1, 0)), QStringLiteral("/"));
}

// Folders of other programs come and go beside the one the tree shows: a row
// removed above a folder the tree holds on to must leave that folder itself,
// not the removed one, in its place.
TEST(DirTreeModel, RowsBelowARemovedFolderKeepTheirFolders) {
  QTemporaryDir Home, Top;
  for (const char* Sub : {"a", "b/x", "c/y", "e"}) ASSERT_TRUE(QDir(Top.path()).mkpath(QString::fromLatin1(Sub)));
  TDirTreeModel M(Home.path());
  QTreeView View;
  View.setModel(&M);
  View.show();
  // Persistent: the folder model sorts the temporary folder's rows as well.
  const QPersistentModelIndex T = M.IndexOf(Top.path());
  ASSERT_TRUE(T.isValid());
  if (M.canFetchMore(T)) M.fetchMore(T);
  for (QModelIndex P = T; P.isValid(); P = P.parent()) View.expand(P);
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 4; }, 10000));
  QTest::qWait(300);  // the folder model sorts a moment after reading
  const QString C = Top.path() + QStringLiteral("/c"), E = Top.path() + QStringLiteral("/e");
  const QPersistentModelIndex CI = M.IndexOf(C), EI = M.IndexOf(E);
  ASSERT_TRUE(CI.isValid() && EI.isValid());
  View.expand(CI);
  View.setCurrentIndex(EI);

  ASSERT_TRUE(QDir(Top.path() + QStringLiteral("/b")).removeRecursively());
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 3; }, 10000));
  EXPECT_EQ(M.FilePath(CI), C);
  EXPECT_EQ(M.FilePath(EI), E);
  EXPECT_EQ(M.FilePath(View.currentIndex()), E);
  // A folder made afterwards makes the folder model sort again over the
  // indexes held.
  ASSERT_TRUE(QDir(Top.path()).mkpath(QStringLiteral("d")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 4; }, 10000));
  QTest::qWait(300);
  EXPECT_EQ(M.FilePath(CI), C);
  EXPECT_EQ(M.FilePath(EI), E);
  EXPECT_EQ(M.FilePath(View.currentIndex()), E);
  for (int R = 0; R < M.rowCount(T); ++R) {
    const QModelIndex I = M.index(R, 0, T);
    EXPECT_EQ(I.parent(), T);
    EXPECT_EQ(M.IndexOf(M.FilePath(I)), I) << M.FilePath(I).toStdString();
  }
}

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <vector>

#include "app/browse/DirTreeModel.h"

using namespace vindral;

namespace {

QModelIndex TopOf(QModelIndex I) {
  while (I.parent().isValid()) I = I.parent();
  return I;
}

// Path's row in the part of Root, found by walking down from that root.
QModelIndex UnderRoot(const TDirTreeModel& M, int Root, const QString& Path) {
  QModelIndex I = M.index(Root, 0);
  while (I.isValid() && M.FilePath(I) != Path) {
    QModelIndex Next;
    for (int R = 0; R < M.rowCount(I) && !Next.isValid(); ++R) {
      const QModelIndex C = M.index(R, 0, I);
      const QString P = M.FilePath(C);
      if (Path == P || Path.startsWith(P.endsWith(u'/') ? P : P + u'/')) Next = C;
    }
    I = Next;
  }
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
// not the removed one, in its place. Below home the folders are in both
// parts of the tree, and both hold on to them.
TEST(DirTreeModel, RowsBelowARemovedFolderKeepTheirFolders) {
  for (const bool BelowHome : {false, true}) {
    SCOPED_TRACE(BelowHome ? "below home" : "beside home");
    QTemporaryDir Home, Beside;
    const QString Top = BelowHome ? Home.path() + QStringLiteral("/Bilder") : Beside.path();
    for (const char* Sub : {"a", "b/x", "c/y", "e"}) ASSERT_TRUE(QDir(Top).mkpath(QString::fromLatin1(Sub)));
    TDirTreeModel M(Home.path());
    QTreeView View;
    View.setModel(&M);
    View.show();
    // Persistent: the folder model sorts the temporary folder's rows as well.
    const QPersistentModelIndex T = M.IndexOf(Top);
    ASSERT_TRUE(T.isValid());
    EXPECT_EQ(TopOf(T).row(), BelowHome ? 0 : 1);
    if (M.canFetchMore(T)) M.fetchMore(T);
    for (QModelIndex P = T; P.isValid(); P = P.parent()) View.expand(P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 4; }, 10000));
    QTest::qWait(300);  // the folder model sorts a moment after reading
    const QString C = Top + QStringLiteral("/c"), E = Top + QStringLiteral("/e");
    std::vector<QPersistentModelIndex> Held = {M.IndexOf(C), M.IndexOf(E)};
    View.expand(Held[0]);
    View.setCurrentIndex(Held[1]);
    if (BelowHome) {
      // The same two folders reached from "/".
      const QModelIndex CRoot = UnderRoot(M, 1, C), ERoot = UnderRoot(M, 1, E);
      ASSERT_TRUE(CRoot.isValid() && ERoot.isValid());
      for (QModelIndex P = CRoot; P.isValid(); P = P.parent()) View.expand(P);
      Held.insert(Held.end(), {CRoot, ERoot});
    }
    for (const QPersistentModelIndex& I : Held) ASSERT_TRUE(I.isValid());
    const auto HeldKeepTheirFolders = [&] {
      for (size_t I = 0; I < Held.size(); ++I) EXPECT_EQ(M.FilePath(Held[I]), I % 2 == 0 ? C : E) << I;
      EXPECT_EQ(M.FilePath(View.currentIndex()), E);
      for (int R = 0; R < M.rowCount(T); ++R) {
        const QModelIndex I = M.index(R, 0, T);
        EXPECT_EQ(I.parent(), T);
        EXPECT_EQ(M.IndexOf(M.FilePath(I)), I) << M.FilePath(I).toStdString();
      }
    };

    ASSERT_TRUE(QDir(Top + QStringLiteral("/b")).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 3; }, 10000));
    HeldKeepTheirFolders();
    // A folder made afterwards makes the folder model sort again over the
    // indexes held.
    ASSERT_TRUE(QDir(Top).mkpath(QStringLiteral("d")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return M.rowCount(T) == 4; }, 10000));
    QTest::qWait(300);
    HeldKeepTheirFolders();
  }
}

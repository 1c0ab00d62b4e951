#pragma once
// TDirTreeModel: the folders of the file system as a tree with two roots,
// the user's home folder and "/", where the shell's tree has the desktop.
// A folder below the home folder is in the tree twice; a path is shown
// under the home root when it lies there.

#include <QAbstractItemModel>
#include <QFileSystemModel>
#include <QPersistentModelIndex>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vindral {

class TDirTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Home: the first root; "" or "/" gives the one root "/".
  explicit TDirTreeModel(const QString& Home, QObject* Parent = nullptr);
  ~TDirTreeModel() override;

  // The folder of Index; "" for none (also for a home folder that is gone).
  QString FilePath(const QModelIndex& Index) const;
  // Path's place in the tree (under the home root when it lies there);
  // invalid when it is no folder the tree holds.
  QModelIndex IndexOf(const QString& Path) const;
  int RootCount() const { return static_cast<int>(FRoots.size()); }
  QFileSystemModel* Source() const { return FSource; }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  bool canFetchMore(const QModelIndex& Parent) const override;
  void fetchMore(const QModelIndex& Parent) override;

 signals:
  void directoryLoaded(const QString& Path);

 private:
  // One folder in one part of the tree. It reaches the folder model's item
  // only through a persistent index, which the folder model itself empties
  // before it frees the item: an index of ours that outlives its folder
  // names no folder instead of freed memory.
  struct TNode {
    int Root;
    QPersistentModelIndex Source;
  };
  struct TRoot {
    QString Path, Caption;
    std::unique_ptr<TNode> Node;
  };

  TNode* NodeOf(const QModelIndex& Index) const { return static_cast<TNode*>(Index.internalPointer()); }
  bool IsRoot(const TNode* N) const { return N == FRoots[N->Root].Node.get(); }
  TNode* NodeFor(int Root, const QModelIndex& Source) const;
  QModelIndex ToSource(const QModelIndex& Index) const;
  // Source (a folder inside Root's part) as an index of that part.
  QModelIndex InPart(const QModelIndex& Source, int Root) const;
  bool Within(const QModelIndex& Source, int Root) const;
  // Whether Root's own folder is among the rows First..Last of Parent or
  // below them.
  bool RootAmong(int Root, const QModelIndex& Parent, int First, int Last) const;
  void FindRoots();
  void ConnectSource();

  QFileSystemModel* FSource;
  std::vector<TRoot> FRoots;
  mutable std::map<std::pair<int, const void*>, std::unique_ptr<TNode>> FNodes;
  // Nodes whose folder went away: indexes a view still keeps may point
  // at them until the model is reset.
  mutable std::vector<std::unique_ptr<TNode>> FGone;
  // How many parts were told of each insertion or removal the folder model
  // has begun and not yet ended.
  std::vector<int> FOpenChanges;
  int FLayoutDepth = 0;
  bool FResetting = false;
  QModelIndexList FLayoutHeld;
};

}  // namespace vindral

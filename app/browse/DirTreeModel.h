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

  // The folder of Index; "" for none.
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
  struct TNode {
    int Root;
    void* Source;
  };
  TNode* NodeFor(int Root, void* Source) const;
  QModelIndex ToSource(const QModelIndex& Index) const;
  // Source under Root, invalid when it is not in that root's part.
  QModelIndex FromSource(const QModelIndex& Source, int Root) const;
  bool Within(const QModelIndex& Source, int Root) const;
  void ConnectSource();

  QFileSystemModel* FSource;
  std::vector<QPersistentModelIndex> FRoots;
  mutable std::map<std::pair<int, void*>, std::unique_ptr<TNode>> FNodes;
  // Persistent indexes held across a layout change of the source.
  QModelIndexList FLayoutOld;
  std::vector<std::pair<int, QPersistentModelIndex>> FLayoutSource;
};

}  // namespace vindral

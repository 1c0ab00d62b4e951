#include "app/browse/DirTreeModel.h"

#include <QDir>

namespace vindral {

namespace {

// The folder model with its index maker in reach, so that an index of the
// tree can name its folder's item without walking down from the top.
class TFolderModel : public QFileSystemModel {
 public:
  using QFileSystemModel::QFileSystemModel;
  QModelIndex Make(int Row, int Column, void* Item) const { return createIndex(Row, Column, Item); }
};

}  // namespace

TDirTreeModel::TDirTreeModel(const QString& Home, QObject* Parent)
    : QAbstractItemModel(Parent), FSource(new TFolderModel(this)) {
  FSource->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FSource->setRootPath(QStringLiteral("/"));
  const QString HomePath = Home.isEmpty() ? QString() : QDir(Home).absolutePath();
  if (!HomePath.isEmpty() && HomePath != QStringLiteral("/")) {
    const QModelIndex H = FSource->index(HomePath);
    if (H.isValid()) FRoots.emplace_back(H);
  }
  FRoots.emplace_back(FSource->index(QStringLiteral("/")));
  ConnectSource();
}

TDirTreeModel::~TDirTreeModel() = default;

TDirTreeModel::TNode* TDirTreeModel::NodeFor(int Root, void* Source) const {
  std::unique_ptr<TNode>& N = FNodes[{Root, Source}];
  if (!N) N = std::make_unique<TNode>(TNode{Root, Source});
  return N.get();
}

QModelIndex TDirTreeModel::ToSource(const QModelIndex& Index) const {
  if (!Index.isValid()) return QModelIndex();
  const auto* N = static_cast<const TNode*>(Index.internalPointer());
  const QModelIndex& Root = FRoots[N->Root];
  if (N->Source == Root.internalPointer()) return Root.sibling(Root.row(), Index.column());
  return static_cast<const TFolderModel*>(FSource)->Make(Index.row(), Index.column(), N->Source);
}

bool TDirTreeModel::Within(const QModelIndex& Source, int Root) const {
  for (QModelIndex I = Source.sibling(Source.row(), 0); I.isValid(); I = I.parent())
    if (I == FRoots[Root]) return true;
  return false;
}

QModelIndex TDirTreeModel::FromSource(const QModelIndex& Source, int Root) const {
  if (!Source.isValid() || Root < 0 || Root >= RootCount() || !Within(Source, Root)) return QModelIndex();
  if (Source.sibling(Source.row(), 0) == FRoots[Root])
    return createIndex(Root, Source.column(), NodeFor(Root, Source.internalPointer()));
  return createIndex(Source.row(), Source.column(), NodeFor(Root, Source.internalPointer()));
}

QString TDirTreeModel::FilePath(const QModelIndex& Index) const {
  const QModelIndex S = ToSource(Index);
  return S.isValid() && FSource->isDir(S) ? FSource->filePath(S) : QString();
}

QModelIndex TDirTreeModel::IndexOf(const QString& Path) const {
  const QModelIndex S = FSource->index(Path);
  if (!S.isValid()) return QModelIndex();
  for (int R = 0; R < RootCount(); ++R)
    if (QModelIndex I = FromSource(S, R); I.isValid()) return I;
  return QModelIndex();
}

QModelIndex TDirTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= columnCount(Parent)) return QModelIndex();
  if (!Parent.isValid()) {
    if (Row >= RootCount()) return QModelIndex();
    return createIndex(Row, Column, NodeFor(Row, FRoots[Row].internalPointer()));
  }
  const QModelIndex Child = FSource->index(Row, Column, ToSource(Parent).sibling(ToSource(Parent).row(), 0));
  if (!Child.isValid()) return QModelIndex();
  const auto* N = static_cast<const TNode*>(Parent.internalPointer());
  return createIndex(Row, Column, NodeFor(N->Root, Child.internalPointer()));
}

QModelIndex TDirTreeModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid()) return QModelIndex();
  const auto* N = static_cast<const TNode*>(Child.internalPointer());
  if (N->Source == FRoots[N->Root].internalPointer()) return QModelIndex();
  const QModelIndex P = ToSource(Child).parent();
  return FromSource(P.sibling(P.row(), 0), N->Root);
}

int TDirTreeModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount();
  if (Parent.column() != 0) return 0;
  return FSource->rowCount(ToSource(Parent));
}

int TDirTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TDirTreeModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount() > 0;
  return FSource->hasChildren(ToSource(Parent));
}

QVariant TDirTreeModel::data(const QModelIndex& Index, int Role) const {
  return FSource->data(ToSource(Index), Role);
}

Qt::ItemFlags TDirTreeModel::flags(const QModelIndex& Index) const {
  return Index.isValid() ? FSource->flags(ToSource(Index)) & ~Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool TDirTreeModel::canFetchMore(const QModelIndex& Parent) const {
  return Parent.isValid() && FSource->canFetchMore(ToSource(Parent));
}

void TDirTreeModel::fetchMore(const QModelIndex& Parent) {
  if (Parent.isValid()) FSource->fetchMore(ToSource(Parent));
}

void TDirTreeModel::ConnectSource() {
  connect(FSource, &QFileSystemModel::directoryLoaded, this, &TDirTreeModel::directoryLoaded);
  // A folder below the home folder is in both parts of the tree: each
  // change of the folder model is told once for every part that holds it.
  // Insertions are told once the rows are there, removals while they still
  // are.
  connect(FSource, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& P, int First, int Last) {
    for (int R = 0; R < RootCount(); ++R) {
      const QModelIndex Parent = FromSource(P, R);
      if (!Parent.isValid()) continue;
      beginInsertRows(Parent, First, Last);
      endInsertRows();
    }
  });
  connect(FSource, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& P, int First, int Last) {
    for (int R = 0; R < RootCount(); ++R) {
      const QModelIndex Parent = FromSource(P, R);
      if (!Parent.isValid()) continue;
      beginRemoveRows(Parent, First, Last);
      endRemoveRows();
    }
  });
  connect(FSource, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& From, const QModelIndex& To, const QList<int>& Roles) {
            if (From.column() > 0) return;
            for (int R = 0; R < RootCount(); ++R) {
              const QModelIndex A = FromSource(From, R), B = FromSource(To.sibling(To.row(), 0), R);
              if (A.isValid() && B.isValid()) emit dataChanged(A, B, Roles);
            }
          });
  connect(FSource, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
    emit layoutAboutToBeChanged();
    FLayoutOld = persistentIndexList();
    FLayoutSource.clear();
    for (const QModelIndex& I : FLayoutOld)
      FLayoutSource.emplace_back(static_cast<const TNode*>(I.internalPointer())->Root, ToSource(I));
  });
  connect(FSource, &QAbstractItemModel::layoutChanged, this, [this] {
    QModelIndexList New;
    for (const auto& [Root, S] : FLayoutSource) New.append(FromSource(S, Root));
    changePersistentIndexList(FLayoutOld, New);
    FLayoutOld.clear();
    FLayoutSource.clear();
    emit layoutChanged();
  });
  connect(FSource, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
  connect(FSource, &QAbstractItemModel::modelReset, this, [this] {
    FNodes.clear();
    endResetModel();
  });
}

}  // namespace vindral

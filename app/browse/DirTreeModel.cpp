#include "app/browse/DirTreeModel.h"

#include <QDir>
#include <QFileInfo>

namespace vindral {

TDirTreeModel::TDirTreeModel(const QString& Home, QObject* Parent)
    : QAbstractItemModel(Parent), FSource(new QFileSystemModel(this)) {
  FSource->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FSource->setRootPath(QStringLiteral("/"));
  const QString HomePath = Home.isEmpty() ? QString() : QDir(Home).absolutePath();
  if (!HomePath.isEmpty() && HomePath != QStringLiteral("/"))
    FRoots.push_back({HomePath, QFileInfo(HomePath).fileName(), nullptr});
  FRoots.push_back({QStringLiteral("/"), QStringLiteral("/"), nullptr});
  FindRoots();
  ConnectSource();
}

TDirTreeModel::~TDirTreeModel() {
  // Our persistent indexes into the folder model go before the model does,
  // and nothing it says while it shuts down reaches us any more.
  disconnect(FSource, nullptr, this, nullptr);
  FNodes.clear();
  FGone.clear();
  FRoots.clear();
  delete FSource;
}

void TDirTreeModel::FindRoots() {
  for (size_t R = 0; R < FRoots.size(); ++R) {
    const QModelIndex S = FSource->index(FRoots[R].Path);
    FRoots[R].Node = std::make_unique<TNode>(TNode{static_cast<int>(R), QPersistentModelIndex(S)});
  }
  // A home folder that is not there leaves "/" alone at the top.
  if (FRoots.size() > 1 && !FRoots.front().Node->Source.isValid()) {
    FRoots.erase(FRoots.begin());
    FRoots.front().Node->Root = 0;
  }
}

TDirTreeModel::TNode* TDirTreeModel::NodeFor(int Root, const QModelIndex& Source) const {
  const TRoot& Top = FRoots[Root];
  if (Source == Top.Node->Source) return Top.Node.get();
  std::unique_ptr<TNode>& N = FNodes[{Root, Source.internalPointer()}];
  // A folder gone and another one made at the same address of the folder
  // model: the old node stays for the indexes that may still name it.
  if (N && !(N->Source.isValid() && N->Source.internalPointer() == Source.internalPointer()))
    FGone.push_back(std::move(N));
  if (!N) N = std::make_unique<TNode>(TNode{Root, QPersistentModelIndex(Source)});
  return N.get();
}

QModelIndex TDirTreeModel::ToSource(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.model() != this) return QModelIndex();
  return NodeOf(Index)->Source;
}

QModelIndex TDirTreeModel::InPart(const QModelIndex& Source, int Root) const {
  TNode* N = NodeFor(Root, Source);
  return createIndex(IsRoot(N) ? Root : Source.row(), 0, N);
}

bool TDirTreeModel::Within(const QModelIndex& Source, int Root) const {
  const QPersistentModelIndex& Top = FRoots[Root].Node->Source;
  if (!Top.isValid()) return false;
  for (QModelIndex I = Source; I.isValid(); I = I.parent())
    if (I == Top) return true;
  return false;
}

bool TDirTreeModel::RootAmong(int Root, const QModelIndex& Parent, int First, int Last) const {
  for (QModelIndex I = FRoots[Root].Node->Source; I.isValid(); I = I.parent())
    if (I.parent() == Parent) return I.row() >= First && I.row() <= Last;
  return false;
}

QString TDirTreeModel::FilePath(const QModelIndex& Index) const {
  const QModelIndex S = ToSource(Index);
  return S.isValid() && FSource->isDir(S) ? FSource->filePath(S) : QString();
}

QModelIndex TDirTreeModel::IndexOf(const QString& Path) const {
  const QModelIndex S = FSource->index(Path);
  if (!S.isValid()) return QModelIndex();
  for (int R = 0; R < RootCount(); ++R)
    if (Within(S, R)) return InPart(S, R);
  return QModelIndex();
}

QModelIndex TDirTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column != 0) return QModelIndex();
  if (!Parent.isValid()) {
    if (Row >= RootCount()) return QModelIndex();
    return createIndex(Row, 0, FRoots[Row].Node.get());
  }
  const QModelIndex S = ToSource(Parent);
  if (!S.isValid()) return QModelIndex();
  const QModelIndex Child = FSource->index(Row, 0, S);
  if (!Child.isValid()) return QModelIndex();
  return createIndex(Row, 0, NodeFor(NodeOf(Parent)->Root, Child));
}

QModelIndex TDirTreeModel::parent(const QModelIndex& Child) const {
  if (!Child.isValid() || Child.model() != this) return QModelIndex();
  const TNode* N = NodeOf(Child);
  if (IsRoot(N) || !N->Source.isValid()) return QModelIndex();
  const QModelIndex P = N->Source.parent();
  return P.isValid() ? InPart(P, N->Root) : QModelIndex();
}

int TDirTreeModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount();
  if (Parent.column() != 0) return 0;
  const QModelIndex S = ToSource(Parent);
  return S.isValid() ? FSource->rowCount(S) : 0;
}

int TDirTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TDirTreeModel::hasChildren(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return RootCount() > 0;
  const QModelIndex S = ToSource(Parent);
  return S.isValid() && FSource->hasChildren(S);
}

QVariant TDirTreeModel::data(const QModelIndex& Index, int Role) const {
  const QModelIndex S = ToSource(Index);
  if (S.isValid()) return FSource->data(S, Role);
  // A home folder removed while shown keeps its name as an empty root.
  if (Index.isValid() && Index.model() == this && IsRoot(NodeOf(Index)) && Role == Qt::DisplayRole)
    return FRoots[NodeOf(Index)->Root].Caption;
  return QVariant();
}

Qt::ItemFlags TDirTreeModel::flags(const QModelIndex& Index) const {
  const QModelIndex S = ToSource(Index);
  if (S.isValid()) return FSource->flags(S) & ~Qt::ItemIsEditable;
  return Index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TDirTreeModel::canFetchMore(const QModelIndex& Parent) const {
  const QModelIndex S = ToSource(Parent);
  return S.isValid() && FSource->canFetchMore(S);
}

void TDirTreeModel::fetchMore(const QModelIndex& Parent) {
  if (const QModelIndex S = ToSource(Parent); S.isValid()) FSource->fetchMore(S);
}

void TDirTreeModel::ConnectSource() {
  connect(FSource, &QFileSystemModel::directoryLoaded, this, &TDirTreeModel::directoryLoaded);

  // A folder below the home folder is in both parts of the tree, so a change
  // of the folder model is told once for every part that holds it. Each part
  // hears of it exactly when the folder model's own watchers do: "about to"
  // while its rows are still as they were, "done" once they have changed.
  // Told any earlier or later, the rows of the two models differ in between,
  // and whatever a view asks then (and Qt's own moving of persistent
  // indexes, which asks for the rows' new places) lands on the wrong folder,
  // one that is about to be freed.
  connect(FSource, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& P, int First, int Last) {
    if (FResetting) return;
    int Told = 0;
    for (int R = 0; R < RootCount(); ++R) {
      if (!Within(P, R)) continue;
      beginInsertRows(InPart(P, R), First, Last);
      ++Told;
    }
    FOpenChanges.push_back(Told);
  });
  connect(FSource, &QAbstractItemModel::rowsInserted, this, [this] {
    if (FResetting || FOpenChanges.empty()) return;
    for (int Told = FOpenChanges.back(); Told > 0; --Told) endInsertRows();
    FOpenChanges.pop_back();
  });
  connect(FSource, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& P, int First, int Last) {
    if (FResetting) return;
    int Told = 0;
    for (int R = 0; R < RootCount(); ++R) {
      if (Within(P, R)) {
        beginRemoveRows(InPart(P, R), First, Last);
        ++Told;
      } else if (RootAmong(R, P, First, Last)) {
        // The home folder itself goes: its part empties and its root stays.
        const QModelIndex Top = index(R, 0);
        if (const int Rows = rowCount(Top); Rows > 0) {
          beginRemoveRows(Top, 0, Rows - 1);
          ++Told;
        }
      }
    }
    FOpenChanges.push_back(Told);
  });
  connect(FSource, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (FResetting || FOpenChanges.empty()) return;
    for (int Told = FOpenChanges.back(); Told > 0; --Told) endRemoveRows();
    FOpenChanges.pop_back();
  });

  connect(FSource, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& From, const QModelIndex& To, const QList<int>& Roles) {
            if (FResetting || From.column() > 0) return;
            const QModelIndex P = From.parent();
            for (int R = 0; R < RootCount(); ++R) {
              if (Within(P, R)) {
                emit dataChanged(InPart(From, R), InPart(From.sibling(To.row(), 0), R), Roles);
                continue;
              }
              const QPersistentModelIndex& Top = FRoots[R].Node->Source;
              if (Top.isValid() && Top.parent() == P && Top.row() >= From.row() && Top.row() <= To.row())
                emit dataChanged(index(R, 0), index(R, 0), Roles);
            }
          });

  // Sorting moves rows within their folders. Every node keeps its folder
  // through the change, so each index held finds its new row from it.
  const auto LayoutBegins = [this] {
    if (FResetting || FLayoutDepth++ > 0) return;
    emit layoutAboutToBeChanged();
    FLayoutHeld = persistentIndexList();
  };
  const auto LayoutEnds = [this] {
    if (FResetting || FLayoutDepth == 0 || --FLayoutDepth > 0) return;
    QModelIndexList Now;
    Now.reserve(FLayoutHeld.size());
    for (const QModelIndex& I : std::as_const(FLayoutHeld)) {
      TNode* N = NodeOf(I);
      if (IsRoot(N))
        Now.append(createIndex(N->Root, 0, N));
      else if (N->Source.isValid() && Within(N->Source.parent(), N->Root))
        Now.append(createIndex(N->Source.row(), 0, N));
      else
        Now.append(QModelIndex());
    }
    changePersistentIndexList(FLayoutHeld, Now);
    FLayoutHeld.clear();
    emit layoutChanged();
  };
  connect(FSource, &QAbstractItemModel::layoutAboutToBeChanged, this, LayoutBegins);
  connect(FSource, &QAbstractItemModel::layoutChanged, this, LayoutEnds);
  // The folder model does not move rows between folders; should it ever,
  // the nodes still know their folders.
  connect(FSource, &QAbstractItemModel::rowsAboutToBeMoved, this, LayoutBegins);
  connect(FSource, &QAbstractItemModel::rowsMoved, this, LayoutEnds);

  connect(FSource, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FResetting = true;
    beginResetModel();
  });
  connect(FSource, &QAbstractItemModel::modelReset, this, [this] {
    FNodes.clear();
    FGone.clear();
    FOpenChanges.clear();
    FLayoutDepth = 0;
    FLayoutHeld.clear();
    // Finding the roots again may add rows to the folder model; the views
    // learn everything anew from the reset.
    FindRoots();
    FResetting = false;
    endResetModel();
  });
}

}  // namespace vindral

/*
 * Builds the debugger's three dialogs in code, without form files. Each constructor lays out its
 * widgets and connects the closing buttons to accept or reject. The evaluate and watch dialogs
 * hold no logic beyond that: their fields are public, so the code that opens them reads and fills
 * them. The options dialog carries its own state, loading DebugWhat when built and writing it back
 * in accept.
 */
#include "debugger/BNX_Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "debugger/UnConfigInfo.h"

namespace vindral {

TBNX_Evaluate::TBNX_Evaluate(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Auswertung");
  auto* L = new QVBoxLayout(this);
  L->addWidget(new QLabel("Variable", this));
  NameEdit = new QLineEdit(this);
  L->addWidget(NameEdit);
  L->addWidget(new QLabel("Wert", this));
  Value = new QPlainTextEdit(this);
  Value->setReadOnly(true);
  L->addWidget(Value);
  L->addWidget(new QLabel("Neuer Wert", this));
  NewValue = new QLineEdit(this);
  // Only the input of a new value is blocked at first; enabling it is left to the user of the
  // dialog.
  NewValue->setEnabled(false);
  L->addWidget(NewValue);
  auto* B = new QHBoxLayout;
  EvaluateButton = new QPushButton("&Auswerten", this);
  // As the default button it is also triggered by Enter in the name field.
  EvaluateButton->setDefault(true);
  auto* Close = new QPushButton("Schließen", this);
  connect(Close, &QPushButton::clicked, this, &QDialog::reject);
  B->addStretch();
  B->addWidget(EvaluateButton);
  B->addWidget(Close);
  L->addLayout(B);
}

TBNX_AddWatch::TBNX_AddWatch(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Neue Überwachung");
  auto* L = new QVBoxLayout(this);
  Edit = new QLineEdit(this);
  Edit->setObjectName("WatchEdit");
  auto* Label = new QLabel("&Variable:", this);
  // The buddy makes the label's mnemonic, Alt+V, move the focus into the edit field.
  Label->setBuddy(Edit);
  L->addWidget(Label);
  L->addWidget(Edit);
  auto* B = new QDialogButtonBox(this);
  B->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
  B->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  connect(B, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(B, &QDialogButtonBox::rejected, this, &QDialog::reject);
  L->addWidget(B);
}

TBNX_Options::TBNX_Options(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Optionen");
  auto* L = new QVBoxLayout(this);
  auto* Tabs = new QTabWidget(this);
  auto* What = new QWidget(Tabs);
  auto* WhatLayout = new QVBoxLayout(What);
  auto* Group = new QGroupBox("Debug", What);
  auto* GroupLayout = new QVBoxLayout(Group);
  All = new QRadioButton("Alles", Group);
  WithSource = new QRadioButton("Nur mit Sourcecode", Group);
  Nothing = new QRadioButton("Nichts", Group);
  // Radio buttons with the same parent exclude each other, so checking one clears the other two.
  for (QRadioButton* R : {All, WithSource, Nothing}) GroupLayout->addWidget(R);
  WhatLayout->addWidget(Group);
  Tabs->addTab(What, "Was debuggen");
  auto* Remote = new QWidget(Tabs);
  auto* RemoteLayout = new QFormLayout(Remote);
  PortEdit = new QLineEdit("9101", Remote);
  RemoteLayout->addRow("Port :", PortEdit);
  Tabs->addTab(Remote, "Remote");
  L->addWidget(Tabs);
  auto* B = new QDialogButtonBox(this);
  B->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
  B->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  connect(B, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(B, &QDialogButtonBox::rejected, this, &QDialog::reject);
  L->addWidget(B);
  // 1 selects Nothing and 2 WithSource; every other value falls to All. accept maps the buttons
  // back to the same numbers.
  const int W = DebugWhat.load();
  (W == 1 ? Nothing : W == 2 ? WithSource : All)->setChecked(true);
}

void TBNX_Options::accept() {
  // Stored before the dialog closes. Cancel runs reject instead and leaves DebugWhat as it was.
  DebugWhat = Nothing->isChecked() ? 1 : WithSource->isChecked() ? 2 : 0;
  QDialog::accept();
}

}  // namespace vindral

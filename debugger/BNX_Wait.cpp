/*
 * Shows one script file read-only and keeps the checksum of its text. OpenScript reads the bytes,
 * decodes them, fills the editor and then stores the checksum, which the main window compares with
 * a starting script's when only scripts with source are debugged.
 */
#include "debugger/BNX_Wait.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "debugger/UnConfigInfo.h"
#include "foundation/text/CodePages.h"

namespace vindral {

TBNX_Wait::TBNX_Wait(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle("Wait Form");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(2, 2, 2, 2);
  FPages = new QTabWidget(this);
  auto* APage = new QWidget(FPages);
  auto* APageLayout = new QVBoxLayout(APage);
  APageLayout->addWidget(new QCheckBox("Active", APage));
  FEditor = new QPlainTextEdit(APage);
  FEditor->setReadOnly(true);
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  APageLayout->addWidget(FEditor, 1);
  FPages->addTab(APage, QString());
  L->addWidget(FPages);
  resize(500, 360);
}

void TBNX_Wait::OpenScript(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  // Thrown before anything is changed, so text and checksum still belong together after a failure.
  if (!In) throw std::runtime_error("Die Datei " + FileName + " kann nicht gelesen werden.");
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  // Script files are UTF-8 or Windows-1252, as the engine reads them.
  QString AText = QString::fromUtf8(Bytes.str());
  // Bytes that are not valid UTF-8 decode to the replacement character. A lone 0xE4, "ä" in
  // Windows-1252, does so and sends the whole file through the second decoding.
  if (AText.contains(QChar::ReplacementCharacter)) AText = QString::fromStdString(Windows1252ToUtf8(Bytes.str()));
  FPages->setTabText(0, QString::fromStdString(std::filesystem::path(FileName).filename().string()));
  FEditor->setPlainText(AText);
  FChecksum = ScriptChecksum(AText.toStdString());
}

}  // namespace vindral

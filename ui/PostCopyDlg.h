/*
 * Declares the finished-upload page, a placeholder page without controls of its own.
 */
#pragma once
// The finished-upload page.
#include "ui/PlaceholderPage.h"

class CPostCopyDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CPostCopyDlg(QWidget* parent = nullptr);
};

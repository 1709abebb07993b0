#pragma once
// The upload progress page.
#include "ui/PlaceholderPage.h"

class CCopyDlg : public CPlaceholderPage {
  Q_OBJECT
 public:
  explicit CCopyDlg(QWidget* parent = nullptr);
};

#pragma once
// A page whose own controls are still to come: it takes its place in the
// wizard with its header texts and the frame's navigation buttons, so the
// road through the program can be walked end to end.
#include <string>

#include "ui/ZorvoDialog.h"

class CPlaceholderPage : public CZorvoDialog {
  Q_OBJECT
 public:
  struct Options {
    std::string titleKey;
    std::string textKey;
    bool showBack = true;
    bool showNext = true;
  };

  CPlaceholderPage(std::string pageName, Options options, QWidget* parent);

  void OnEnter(bool fromBack) override;
  const Options& PageOptions() const { return options_; }

 protected:
  // The explanation's key as the page shows it now.
  virtual std::string TextKey() const { return options_.textKey; }
  void paintEvent(QPaintEvent* event) override;

 private:
  Options options_;
};

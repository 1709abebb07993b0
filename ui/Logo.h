#pragma once
// The program's emblem, drawn at any size: the header's logo and the icon of
// every window.
#include <QIcon>
#include <QPixmap>

QPixmap ZorvoEmblem(int side);
QIcon ZorvoIcon();

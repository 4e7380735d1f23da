#pragma once

// The baseline window of the start-up and memory figures: a bare Qt window with a label, an edit
// box, a button and an empty table view, with Chinese texts of the program's kind, at the main
// window's size. bench_bare_window shows it as a process of its own; bench_room memory-of shows it
// inside the benchmark.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace benchbare {

inline std::unique_ptr<QWidget> makeBareWindow() {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("桌球、麻雀室前台"));
    auto* layout = new QVBoxLayout(window.get());
    auto* label = new QLabel(QStringLiteral("台号："), window.get());
    auto* edit = new QLineEdit(QStringLiteral("3号台"), window.get());
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("输号开台"), window.get()));
    layout->addWidget(new QTableView(window.get()));
    window->resize(810, 534);
    return window;
}

} // namespace benchbare

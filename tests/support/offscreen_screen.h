#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace cuemora {

// Gives the offscreen platform a screen of the given size, before the application exists: writes
// the platform's screen file and names it in QT_QPA_PLATFORM. Keep the object alive while the
// application starts; valid() says whether the file was written.
//
// The platform splits its options at every ':', so on Windows an absolute path's drive letter
// ("C:/...") would be cut off as an option of its own. The file's folder is therefore made under
// the working directory and named relative to it, which has no ':' on either system.
class OffscreenScreen {
public:
    OffscreenScreen(int width, int height) {
        if (!m_folder.isValid())
            return;
        const QString path = m_folder.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        const QByteArray json = QStringLiteral(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": %1,)"
                                               R"( "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                    .arg(width)
                                    .arg(height)
                                    .toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
            return;
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(QDir::current().relativeFilePath(path)));
        m_valid = true;
    }

    bool valid() const { return m_valid; }

private:
    QTemporaryDir m_folder{QDir::current().filePath(QStringLiteral("screen-XXXXXX"))};
    bool m_valid = false;
};

} // namespace cuemora

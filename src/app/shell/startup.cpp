/*
 * Reads the command line in two passes. answerHelpAndVersion() parses it with a bare
 * QCoreApplication before the GUI application exists, answers help and version on the terminal,
 * and ends there. Once the real application exists, startChoices() and
 * chainAddressFromCommandLine() each build a fresh CommandLine and process() it, which also ends
 * the program on an unknown option. CommandLine holds the parser and every option, so each reading
 * knows the same options and help text. Qt's Chinese translations are loaded for both passes.
 */
#include "app/shell/startup.h"

#include "common/data_directory.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace cuemora {

namespace {

// Members initialise in declaration order: the parser must come first, because the help and
// version options are added to it in their own initialisers; the others are added in the
// constructor.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption dataDir{
        QStringLiteral("data-dir"),
        QStringLiteral("数据文件所在的目录，没有就新建。不给时用程序所在的目录，那里不能写入时用用户的数据目录。"),
        QStringLiteral("DIR")};
    QCommandLineOption server{
        QStringLiteral("server"),
        QStringLiteral("房间服务器（PostgreSQL）的地址，几个收银台共用一个房间时用，例如 "
                       "postgresql://cuemora@192.168.1.10/room。不给时用设置页里存的地址；给空的地址（\"\"）时这次"
                       "不连服务器，只用数据目录里的文件（当过房间服务器收银台的数据目录不行：它的文件已经不准）。"),
        QStringLiteral("URL")};
    QCommandLineOption counter{QStringLiteral("counter"),
                               QStringLiteral("这个收银台在房间服务器上的名字（如“前台”“吧台”）；不给时用设置页里存的，"
                                              "再没有就用电脑名。"),
                               QStringLiteral("NAME")};
    QCommandLineOption chain{QStringLiteral("chain"),
                             QStringLiteral("只看连锁各门店的收入和在用的台（只读），数据来自连锁的中心服务器，"
                                            "如 postgresql://用户:密码@主机/数据库；不打开本机的数据目录。"),
                             QStringLiteral("URL")};

    CommandLine() {
        parser.setApplicationDescription(QStringLiteral("Cuemora：桌球、麻雀室的前台程序。"));
        parser.addOption(dataDir);
        parser.addOption(server);
        parser.addOption(counter);
        parser.addOption(chain);
    }
};

} // namespace

void answerHelpAndVersion(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("cuemora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CUEMORA_VERSION));
    // A local object, destroyed on return; the name and version are set before it so that
    // showVersion() prints them.
    QCoreApplication app(argc, argv); // Qt Core alone: no window system yet
    loadQtChineseTranslations(app);
    CommandLine line;
    // The window system's own options are still on the line here: what is unknown waits for the
    // second reading.
    line.parser.parse(QCoreApplication::arguments());
    if (line.parser.isSet(line.help))
        line.parser.showHelp();
    if (line.parser.isSet(line.version))
        line.parser.showVersion();
    // --help-all, which addHelpOption() also defines, is left to process().
    if (line.parser.isSet(QStringLiteral("help-all")))
        line.parser.process(app); // shows it and ends
}

QString dataDirectoryFromCommandLine(const QCoreApplication& app) {
    // The whole line is processed, --server and --counter included, and the rest is dropped.
    return startChoices(app).dataDirectory;
}

StartChoices startChoices(const QCoreApplication& app) {
    CommandLine line;
    line.parser.process(app);
    StartChoices choices;
    choices.dataDirectory =
        chooseDataDirectory(line.parser.value(line.dataDir), QCoreApplication::applicationDirPath());
    // Whether it was given and its value are read apart: --server "" gives serverGiven true with
    // an empty server, meaning no server this run.
    choices.serverGiven = line.parser.isSet(line.server);
    choices.server = line.parser.value(line.server).trimmed();
    choices.counter = line.parser.value(line.counter).trimmed();
    return choices;
}

std::optional<QString> chainAddressFromCommandLine(const QCoreApplication& app) {
    CommandLine line;
    line.parser.process(app);
    if (!line.parser.isSet(line.chain))
        return std::nullopt;
    // Returned as given, untrimmed, unlike --server.
    return line.parser.value(line.chain);
}

void loadQtChineseTranslations(QCoreApplication& app) {
    // Parented to the application, so it goes with it; in answerHelpAndVersion() that is the
    // short-lived core application.
    auto* translator = new QTranslator(&app);
    // Qt's own place, then the program folder's translations/ (the Windows packages ship them
    // there, and a portable folder may have lost its qt.conf).
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(QStringLiteral("qtbase_zh_CN"),
                         QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace cuemora

// The reading pane's content: file sizes, saved file names and the save
// itself, the smart card, the listed attachments, the header texts, the
// readable body with its link chips; and the pane as a user sees it.

#include "core/text/app_text.h"
#include "core/mail/attachment_saving.h"
#include "features/reading/reading_pane_content.h"
#include "main/ondrel_mail_app.h"
#include "support/fake_secure_store.h"
#include "support/fake_url_launcher.h"
#include "support/quick_find.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <unistd.h>

using namespace Qt::StringLiterals;

// QVariant can carry std::optional<SmartCard> only once the type is declared, and the smartCard
// table passes its expected values that way through addColumn and QFETCH. The macro has to stand
// at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<SmartCard>)

namespace {

// The id is built from the file name, so a test can predict it: "a.png" gives "att-a.png". The
// content type is the same PDF type whatever the name says, so no expectation here can rest on it.
// Passing a content id is how the tests mark an attachment as inline.
MailAttachment attachment(
    const QString &filename, qint64 size, const QString &contentId = {}, bool downloadable = true)
{
    MailAttachment a;
    a.id = u"att-"_s + filename;
    a.filename = filename;
    a.contentType = u"application/pdf"_s;
    a.contentId = contentId;
    a.sizeBytes = size;
    a.downloadable = downloadable;
    return a;
}

// A receipt with a code, two listed attachments and an inline image.
MailMessage sampleMessage()
{
    MailMessage message;
    message.id = u"m1"_s;
    message.accountId = u"a1"_s;
    message.fromAddress = u"Ann Lee <ann@corp.example>"_s;
    message.toAddresses = { u"me@home.example"_s, u"team@corp.example"_s };
    message.subject = u"Your order"_s;
    // The code is split by a blank, an amount follows it, and the link is directly followed by a
    // full stop. linkColourFollowsTheTheme relies on the link: without it the rich text would hold
    // no icon whose colour could be read.
    message.bodyText
        = u"Your verification code is 123 456. Total $25.00\nDetails: https://www.shop.example/orders/42."_s;
    message.sentAt = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC);
    // The order matters to attachmentsListing. The inline logo sits between the two listed files,
    // so row numbers and positions in this list differ, and terms.pdf comes last so that
    // removeLast leaves exactly one listed file.
    message.attachments = { attachment(u"invoice.pdf"_s, 1536), attachment(u"logo.png"_s, 900, u"logo@x"_s),
        attachment(u"terms.pdf"_s, 1572864, {}, false) };
    return message;
}

QString readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, the same as an empty file. Compare
    // the result with non-empty contents, or a missing file would pass.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The anchors and images of rich text as a text document reads them.
struct RichTextParts
{
    QString plain;
    QStringList hrefs;
    QStringList images; // decoded SVG of each inline image
};

// Going through QTextDocument checks what a reader of the rich text would get, so the tests do not
// depend on the exact tags or attribute order of the markup.
RichTextParts readRichText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    RichTextParts parts;
    parts.plain = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of characters sharing one format, so a single link can arrive as
        // several fragments.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Images are tested first because an icon inside a link carries the anchor format too.
            // It is recorded as an image, and the address is taken from the link's text fragments.
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                const QString prefix = u"data:image/svg+xml;base64,"_s;
                // An image name without the SVG data prefix is kept as it is, so it shows up in
                // the failure message instead of being decoded into nonsense.
                parts.images.append(name.startsWith(prefix)
                        ? QString::fromUtf8(QByteArray::fromBase64(name.mid(prefix.size()).toLatin1()))
                        : name);
            } else if (format.isAnchor() && !format.anchorHref().isEmpty()
                && (parts.hrefs.isEmpty() || parts.hrefs.last() != format.anchorHref())) {
                // An address equal to the last one recorded is dropped, which folds the fragments
                // of one link into one entry. Two successive links to the same address would
                // therefore also count once.
                parts.hrefs.append(format.anchorHref());
            }
        }
    }
    return parts;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row. QFETCH finds a column by name and type,
// so both must match addColumn. A failed QVERIFY or QCOMPARE returns from the slot at once,
// skipping the rest.
class TestReadingPaneContent : public QObject
{
    Q_OBJECT

private slots:
    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << qint64(0) << u"0 B"_s;
        QTest::newRow("largest byte count") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("one kilobyte") << qint64(1024) << u"1 KB"_s;
        QTest::newRow("just under a half rounds down") << qint64(1535) << u"1 KB"_s;
        QTest::newRow("a half rounds up") << qint64(1536) << u"2 KB"_s;
        // The unit is chosen from the byte count before rounding: 1048575 is below 1048576, so it
        // stays in kilobytes even though 1023.999 rounds to 1024.
        QTest::newRow("largest kilobyte count") << qint64(1048575) << u"1024 KB"_s;
        QTest::newRow("one megabyte") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("one and a half") << qint64(1572864) << u"1.5 MB"_s;
        // 1310720 / 1048576 is exactly 1.25, with no binary rounding error, so this is a true tie.
        // Formatting that rounds ties to even would give 1.2.
        QTest::newRow("a half tenth rounds up") << qint64(1310720) << u"1.3 MB"_s; // 1.25 MB
        QTest::newRow("rounds into the next whole") << qint64(1048576 * 2 - 1) << u"2.0 MB"_s;
        // 10240 * 1048576 is beyond 32 bits, so the row also catches a size narrowed to int.
        QTest::newRow("gigabytes stay in megabytes") << qint64(10737418240) << u"10240.0 MB"_s;
    }

    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(fileSizeLabel(bytes), expected);
    }

    void sanitizedName_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon and question mark") << u"a:b?.pdf"_s << u"a_b_.pdf"_s;
        // Characters are replaced one for one, never merged: nine reserved characters give nine
        // underscores.
        QTest::newRow("every reserved character") << u"<>:\"/\\|?*"_s << u"_________"_s;
        QTest::newRow("backslash") << u"a\\b"_s << u"a_b"_s;
        // Replacing the slash is enough here. The remaining dots are harmless inside a longer
        // name, since ".._x" is one ordinary path component.
        QTest::newRow("parent folder in the name") << u"../x"_s << u".._x"_s;
        QTest::newRow("parent folder") << u".."_s << u"attachment"_s;
        QTest::newRow("current folder") << u"."_s << u"attachment"_s;
        // Dots and blanks are kept within a name, but a name made of nothing else falls back to
        // "attachment", as the two folder names above do.
        QTest::newRow("dots and spaces only") << u" . . "_s << u"attachment"_s;
        QTest::newRow("empty") << QString() << u"attachment"_s;
        QTest::newRow("control characters") << u"a\tb\nc\u007F"_s << u"a_b_c_"_s;
        // Windows reserves device names in any letter case and with any extension, hence the
        // lower-case row with ".txt" and the upper-case row without one. The leading underscore
        // takes the name out of that set and keeps the rest readable.
        QTest::newRow("device name") << u"nul.txt"_s << u"_nul.txt"_s;
        QTest::newRow("numbered device name") << u"COM1"_s << u"_COM1"_s;
        // The part before the dot has to match as a whole: "console" merely begins with "con" and
        // is left alone.
        QTest::newRow("device name as a prefix only") << u"console.txt"_s << u"console.txt"_s;
        QTest::newRow("ordinary name kept") << u"Отчёт 2024 (final).pdf"_s << u"Отчёт 2024 (final).pdf"_s;
    }

    void sanitizedName()
    {
        QFETCH(QString, filename);
        QFETCH(QString, expected);
        QCOMPARE(sanitizedAttachmentName(filename), expected);
    }

    void targetFolder_data()
    {
        QTest::addColumn<QString>("downloads");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("downloads folder")
            << u"/home/u/Downloads"_s << u"/home/u/Documents"_s << u"/home/u/Downloads"_s;
        QTest::newRow("no downloads folder") << QString() << u"/home/u/Documents"_s << u"/home/u/Documents"_s;
        QTest::newRow("neither") << QString() << QString() << QString();
    }

    void targetFolder()
    {
        QFETCH(QString, downloads);
        QFETCH(QString, documents);
        QFETCH(QString, expected);
        // Any location other than the two expected ones answers "/elsewhere", so asking for a
        // third folder would show up in the "neither" row, which must stay empty.
        const auto lookup = [&](QStandardPaths::StandardLocation location) {
            return location == QStandardPaths::DownloadLocation ? downloads
                : location == QStandardPaths::DocumentsLocation ? documents
                                                                : u"/elsewhere"_s;
        };
        QCOMPARE(attachmentTargetFolder(lookup), expected);
    }

    void savingTwiceReplacesTheFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"new/folder"_s); // missing: created on the way
        const AttachmentSaveResult first = saveAttachmentFile(folder, u"a:b?.pdf"_s, "first version, longer");
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QCOMPARE(first.path, QDir::toNativeSeparators(folder + u"/a_b_.pdf"_s));
        // The second contents are shorter than the first, so a save that wrote over the old bytes
        // without truncating would leave a tail and fail the comparison below.
        const AttachmentSaveResult second = saveAttachmentFile(folder, u"a:b?.pdf"_s, "second");
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));
        QCOMPARE(second.path, first.path);
        QCOMPARE(readFile(second.path), u"second"_s);
        // Hidden files are listed too, because a temporary file with a leading dot would otherwise
        // go unnoticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList { u"a_b_.pdf"_s }); // no temporary left
    }

    void savedNameStaysInTheFolder()
    {
        QTemporaryDir dir;
        // The target is one level below the temporary directory, so a name that did climb out
        // would land in that directory, where the test looks for it and where it is still cleaned
        // up.
        const QString folder = dir.filePath(u"inner"_s);
        const AttachmentSaveResult saved = saveAttachmentFile(folder, u"../escape.txt"_s, "x");
        QVERIFY2(saved.error.isEmpty(), qPrintable(saved.error));
        QCOMPARE(QFileInfo(saved.path).absolutePath(), QDir(folder).absolutePath());
        QVERIFY(!QFile::exists(dir.filePath(u"escape.txt"_s)));
        const AttachmentSaveResult dots = saveAttachmentFile(folder, u".."_s, "y");
        QCOMPARE(dots.path, QDir::toNativeSeparators(folder + u"/attachment"_s));
        QCOMPARE(readFile(dots.path), u"y"_s);
    }

    void failedSaveLeavesNoFile()
    {
        QTemporaryDir dir;
        // The folder is a file: nothing can be created in it.
        const QString blocker = dir.filePath(u"blocker"_s);
        {
            // The inner scope closes the file, which flushes "keep" to disk before the save is
            // tried and the contents are read back.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        const AttachmentSaveResult intoFile = saveAttachmentFile(blocker, u"report.pdf"_s, "data");
        QVERIFY(intoFile.path.isEmpty());
        QCOMPARE(intoFile.error, u"saveFolderNotCreated"_s);
        QCOMPARE(intoFile.errorPath, QDir::toNativeSeparators(blocker));
        QCOMPARE(readFile(blocker), u"keep"_s);

        // The name is taken by a folder: it stays a folder.
        QVERIFY(QDir(dir.path()).mkdir(u"taken.pdf"_s));
        // The error alone would not show that the folder survived, so its type is checked again
        // after the save.
        const AttachmentSaveResult ontoFolder = saveAttachmentFile(dir.path(), u"taken.pdf"_s, "data");
        QVERIFY(ontoFolder.path.isEmpty());
        QCOMPARE(ontoFolder.error, u"saveFolderInTheWay"_s);
        QVERIFY(QFileInfo(dir.filePath(u"taken.pdf"_s)).isDir());

        // An empty folder is what attachmentTargetFolder returns when neither location is known.
        // The save has to refuse it, since a path built on it could end up in the working or root
        // directory.
        const AttachmentSaveResult nowhere = saveAttachmentFile(QString(), u"x"_s, "data");
        QVERIFY(nowhere.path.isEmpty());
        QCOMPARE(nowhere.error, u"saveNoFolder"_s);
    }

    void failedSaveInReadOnlyFolderKeepsTheOldFile()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"locked"_s);
        // This save creates both the folder and the old file, so it must come before the
        // permissions are taken away.
        QVERIFY(saveAttachmentFile(folder, u"old.txt"_s, "old").error.isEmpty());
        // Read and execute rights still let paths inside be reached, but no entry can be created,
        // renamed or removed. old.txt itself stays writable, so overwriting it in place would
        // succeed; the expected error holds only for a save that goes through a new entry in the
        // folder.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const AttachmentSaveResult saved = saveAttachmentFile(folder, u"old.txt"_s, "new contents");
        const AttachmentSaveResult fresh = saveAttachmentFile(folder, u"fresh.txt"_s, "new contents");
        // Write permission is restored before the first check. A failing check returns at once,
        // and QTemporaryDir could not empty a folder that was still locked.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved.error.isEmpty());
        QVERIFY(!fresh.error.isEmpty());
        QCOMPARE(readFile(folder + u"/old.txt"_s), u"old"_s);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { u"old.txt"_s });
    }

    // In each expected card the flag is true for a code and false for an amount, followed by the
    // text shown and then the text copied.
    void smartCard_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<SmartCard>>("expected");
        QTest::newRow("code wins over amount") << QString() << u"Your code is 482913. Total $25.00"_s
                                               << std::optional(SmartCard { true, u"482913"_s, u"482913"_s });
        QTest::newRow("blank between groups shown, not copied")
            << QString() << u"Your code: 123 456."_s
            << std::optional(SmartCard { true, u"123 456"_s, u"123456"_s });
        // The text holds nothing but digits and a hyphen; the words that make it a code are in the
        // subject, so both arguments have to be searched.
        QTest::newRow("hyphen between groups not copied")
            << u"Код подтверждения"_s << u"123-456"_s
            << std::optional(SmartCard { true, u"123-456"_s, u"123456"_s });
        // An amount is copied exactly as shown, with its decimal comma and currency, whereas a
        // code loses its separators.
        QTest::newRow("amount alone") << u"Receipt"_s << u"Total: 99,90 EUR"_s
                                      << std::optional(SmartCard { false, u"99,90 EUR"_s, u"99,90 EUR"_s });
        QTest::newRow("neither") << u"Hello"_s << u"See you at 10"_s << std::optional<SmartCard>();
    }

    void smartCard()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(std::optional<SmartCard>, expected);
        QCOMPARE(smartCardFor(subject, text), expected);
    }

    void attachmentsListing()
    {
        ReadingPaneContent content;
        content.setMessage(sampleMessage());
        QCOMPARE(content.attachmentsTitle(), u"2 Attachments"_s);
        // The pointer is fetched once and used after every later setMessage, so the content must
        // refill the same model and not replace it.
        QAbstractListModel *model = content.attachmentsModel();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(0, 0), ReadingPaneAttachments::FilenameRole).toString(),
            u"invoice.pdf"_s);
        QCOMPARE(
            model->data(model->index(0, 0), ReadingPaneAttachments::SizeLabelRole).toString(), u"2 KB"_s);
        QCOMPARE(
            model->data(model->index(1, 0), ReadingPaneAttachments::FilenameRole).toString(), u"terms.pdf"_s);
        QCOMPARE(model->data(model->index(1, 0), ReadingPaneAttachments::DownloadableRole).toBool(), false);
        // The index counts listed rows, not positions in the message: row 1 is terms.pdf, which is
        // third in the message because the inline logo is skipped. An index outside the rows, at
        // either end, gives an empty result.
        QCOMPARE(content.listedAttachment(1)->filename, u"terms.pdf"_s);
        QVERIFY(!content.listedAttachment(2));
        QVERIFY(!content.listedAttachment(-1));

        MailMessage inlineOnly = sampleMessage();
        inlineOnly.attachments = { attachment(u"logo.png"_s, 900, u"logo@x"_s) };
        content.setMessage(inlineOnly);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(content.attachmentsTitle(), QString());

        MailMessage one = sampleMessage();
        one.attachments.removeLast();
        content.setMessage(one);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(content.attachmentsTitle(), u"1 Attachment"_s);

        // The noun takes a different ending after 2 than after 1 in Russian, so both counts are
        // checked, each after a message change under the new language.
        content.setTimeContext(TimeLabelContext::current(u"ru"_s));
        content.setMessage(sampleMessage());
        QCOMPARE(content.attachmentsTitle(), u"2 вложения"_s);
        content.setMessage(one);
        QCOMPARE(content.attachmentsTitle(), u"1 вложение"_s);
    }

    void header_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("showEmail");
        QTest::addColumn<QString>("toLine");
        QTest::addColumn<QString>("shownSubject");
        QTest::newRow("display name, two recipients")
            << u"Ann Lee <ann@corp.example>"_s << QStringList { u"a@x.example"_s, u"b@y.example"_s }
            << u"Hi"_s << u"Ann Lee"_s << true << u"To: a@x.example, b@y.example"_s << u"Hi"_s;
        // The dot in the local part becomes a blank and each word gets a capital: john.smith gives
        // "John Smith".
        QTest::newRow("name derived from the address")
            << u"john.smith@corp.example"_s << QStringList { u"me@x.example"_s } << u"Hi"_s << u"John Smith"_s
            << true << u"To: me@x.example"_s << u"Hi"_s;
        // Digits yield no usable name, so the address itself becomes the name and is not shown a
        // second time. An empty recipient list gives an empty line, not a bare "To: ".
        QTest::newRow("derived name is the address, no recipients, no subject")
            << u"12345@gmail.com"_s << QStringList() << QString() << u"12345@gmail.com"_s << false
            << QString() << u"(no subject)"_s;
    }

    void header()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QFETCH(bool, showEmail);
        QFETCH(QString, toLine);
        QFETCH(QString, shownSubject);
        MailMessage message = sampleMessage();
        message.fromAddress = from;
        message.toAddresses = to;
        message.subject = subject;
        ReadingPaneContent content;
        content.setMessage(message);
        QCOMPARE(content.senderName(), name);
        QCOMPARE(content.showSenderEmail(), showEmail);
        QCOMPARE(content.toLine(), toLine);
        QCOMPARE(content.subject(), shownSubject);
    }

    void languageChangeRedoesTheTexts()
    {
        MailMessage message = sampleMessage();
        // An empty subject makes the pane show its placeholder, which is the text that has to
        // change with the language.
        message.subject.clear();
        ReadingPaneContent content;
        content.setMessage(message);
        // The spy is attached after the first setMessage, so its count starts at zero and covers
        // only the changes below.
        QSignalSpy changed(&content, &ReadingPaneContent::changed);
        content.setTimeContext(TimeLabelContext::current(u"ru"_s));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(content.subject(), appText(u"ru", u"noSubject"));
        QVERIFY(content.toLine().startsWith(appText(u"ru", u"to") + u": "_s));
        // The comparison with appText would also pass if the Russian lookup fell back to English;
        // this line rules that out.
        QVERIFY(content.subject() != u"(no subject)"_s);
        content.setMessage(message); // the same message: nothing to redo
        QCOMPARE(changed.size(), 1);
        content.setMessage(std::nullopt);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!content.hasMessage());
        // Without a message the subject is truly empty; the placeholder belongs to a message that
        // has no subject.
        QCOMPARE(content.subject(), QString());
        QCOMPARE(content.attachmentsModel()->rowCount(), 0);
    }

    void body_data()
    {
        QTest::addColumn<QString>("bodyText");
        QTest::addColumn<QString>("bodyHtml");
        QTest::addColumn<bool>("hasHtml");
        QTest::addColumn<QString>("readable");
        // The text body wins over the HTML one, yet hasHtml still reports that HTML is there. Line
        // ends become a plain newline and trailing blanks go.
        QTest::newRow("text body") << u"Hello\r\nthere  "_s << u"<p>Other</p>"_s << true << u"Hello\nthere"_s;
        QTest::newRow("HTML only gives readable text")
            << QString() << u"<p>Hello</p><p>World &amp; co</p>"_s << true << u"Hello\nWorld & co"_s;
        QTest::newRow("blank HTML is no HTML") << u"Hi"_s << u" \n "_s << false << u"Hi"_s;
        QTest::newRow("neither") << QString() << QString() << false << QString();
    }

    void body()
    {
        QFETCH(QString, bodyText);
        QFETCH(QString, bodyHtml);
        QFETCH(bool, hasHtml);
        QFETCH(QString, readable);
        MailMessage message = sampleMessage();
        message.bodyText = bodyText;
        message.bodyHtml = bodyHtml;
        ReadingPaneContent content;
        content.setMessage(message);
        QCOMPARE(content.hasHtml(), hasHtml);
        QCOMPARE(content.readableText(), readable);
        QCOMPARE(content.hasReadableText(), !readable.isEmpty());
        QCOMPARE(content.readableRichText().isEmpty(), readable.isEmpty());
        // Reading the rich text back must give the same plain text. That works because no row
        // contains a link: a chip would add an icon and padding and shorten the address.
        if (!readable.isEmpty())
            QCOMPARE(readRichText(content.readableRichText()).plain, readable);
    }

    void longLinksNote()
    {
        MailMessage message = sampleMessage();
        // The long link has 24 + 80 = 104 characters and the short one 23, so they fall on either
        // side of the limit and only the first is counted.
        const QString longLink = u"https://track.example/c/"_s + QString(80, u'a');
        message.bodyText = u"Open "_s + longLink + u" or https://short.example/x"_s;
        ReadingPaneContent content;
        content.setMessage(message);
        QCOMPARE(content.longLinks(), 1);
        QCOMPARE(content.longLinksNote(), u"1 long tracking link shortened"_s);
        // The extra "b" makes this a different address, so the expected 2 does not depend on how
        // repeated links are counted.
        message.bodyText += u" "_s + longLink + u"b"_s;
        content.setMessage(message);
        QCOMPARE(content.longLinks(), 2);
        QCOMPARE(content.longLinksNote(), u"2 long tracking links shortened"_s);
        message.bodyText = u"Open https://short.example/x"_s;
        content.setMessage(message);
        QCOMPARE(content.longLinks(), 0);
        QCOMPARE(content.longLinksNote(), QString());
    }

    void richTextChips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("hrefs");
        QTest::addColumn<QStringList>("iconPaths"); // a distinctive piece of each chip's icon
        const QString nbsp = u" "_s; // the chip's padding; plain text reads no-break spaces as spaces
        QTest::newRow("markup stays text, lines kept")
            << u"a <b>bold</b> & \"q\"\nnext"_s << u"a <b>bold</b> & \"q\"\nnext"_s << QStringList()
            << QStringList();
        QTest::newRow("web link with www and a long path, punctuation after")
            << u"See https://www.shop.example/orders/42?x=1&y=2)."_s
            << u"See "_s + nbsp + u"\uFFFC"_s + nbsp + u"shop.example/…"_s + nbsp + u")."_s
            << QStringList { u"https://www.shop.example/orders/42?x=1&y=2"_s }
            << QStringList { u"M8 12h8"_s };
        // The angle brackets disappear along with the "mailto:" in the shown text; the link target
        // keeps the scheme.
        QTest::newRow("mail link in angle brackets")
            << u"Write <mailto:ann@corp.example> now"_s
            << u"Write "_s + nbsp + u"\uFFFC"_s + nbsp + u"ann@corp.example"_s + nbsp + u" now"_s
            << QStringList { u"mailto:ann@corp.example"_s } << QStringList { u"a2.5 2.5"_s };
        QTest::newRow("prefix without a host stays text")
            << u"go to https:// now"_s << u"go to https:// now"_s << QStringList() << QStringList();
    }

    void richTextChips()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QStringList, hrefs);
        QFETCH(QStringList, iconPaths);
        const QColor ink(0x12, 0x34, 0x56);
        const RichTextParts parts = readRichText(linkChipRichText(linkifyMailText(text), ink));
        QCOMPARE(parts.plain, plain);
        QCOMPARE(parts.hrefs, hrefs);
        // The count is compared first, so the loop cannot index past the end of the images: a
        // mismatch leaves the slot here.
        QCOMPARE(parts.images.size(), iconPaths.size());
        for (qsizetype i = 0; i < iconPaths.size(); ++i) {
            QVERIFY2(parts.images.at(i).contains(iconPaths.at(i)), qPrintable(parts.images.at(i)));
            QVERIFY(parts.images.at(i).contains(u"stroke=\"#123456\""_s));
        }
    }

    void linkColourFollowsTheTheme()
    {
        ReadingPaneContent content;
        content.setMessage(sampleMessage());
        QSignalSpy changed(&content, &ReadingPaneContent::changed);
        // The colour is written into the SVG of each icon, so a new colour means new rich text and
        // one changed signal. Setting the same colour again must stay silent.
        content.setLinkColor(QColor(0xAB, 0xCD, 0xEF));
        QCOMPARE(changed.size(), 1);
        // value(0) gives an empty string when there is no image, so the check fails cleanly where
        // at(0) would assert.
        QVERIFY(readRichText(content.readableRichText()).images.value(0).contains(u"#abcdef"_s));
        content.setLinkColor(QColor(0xAB, 0xCD, 0xEF));
        QCOMPARE(changed.size(), 1);
    }

    void tooltip_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("expected");
        const QString base = u"https://example.com/"_s;
        // The base has 20 characters, so 180 more bring the address to exactly 200, the longest
        // that is shown whole.
        const QString exact = base + QString(200 - base.size(), u'a');
        QTest::newRow("short") << base << base;
        QTest::newRow("exactly 200") << exact << exact;
        QTest::newRow("201 cut to 200 and an ellipsis") << exact + u'b' << exact + u'…';
        // The emoji takes two UTF-16 units, at positions 199 and 200. A cut after 200 units would
        // keep only its first half, so the cut moves back to 199.
        const QString pairAtCut = exact.first(199) + u"😀tail"_s;
        QTest::newRow("never half a character") << pairAtCut << exact.first(199) + u'…';
    }

    void tooltip()
    {
        QFETCH(QString, uri);
        QFETCH(QString, expected);
        QCOMPARE(linkChipTooltip(uri), expected);
    }

    void copyGoesToTheClipboard()
    {
        ReadingPaneContent content;
        content.copyToClipboard(u"123456"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"123456"_s);
    }

    void attachmentLoader()
    {
        ReadingPaneContent content;
        // With no loader set the task still completes, with empty data. waitFor runs an event loop
        // until the coroutine is done, which lets a plain test slot await it.
        QByteArray empty = QCoro::waitFor(content.loadAttachment(attachment(u"a.png"_s, 1)));
        QVERIFY(empty.isEmpty());
        QString asked;
        // The attachment is taken by value so that the coroutine owns its copy. The id goes into a
        // local captured by reference, which is sound because waitFor finishes the task before the
        // slot returns.
        content.setAttachmentLoader([&](MailAttachment a) -> QCoro::Task<QByteArray> {
            asked = a.id;
            co_return QByteArray("png bytes");
        });
        QCOMPARE(QCoro::waitFor(content.loadAttachment(attachment(u"a.png"_s, 1))), QByteArray("png bytes"));
        QCOMPARE(asked, u"att-a.png"_s);
    }
};

// The macro creates the application object before any slot runs; the clipboard test needs a GUI
// application. The moc output is included after it because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestReadingPaneContent)
#include "test_reading_pane_content.moc"

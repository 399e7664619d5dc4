/*
 * Holds the policy as two constant UTF-8 texts and picks one by the language of the locale name it
 * is given. The Persian text is returned with its base direction set for that locale. The English
 * one is a template whose placeholder is taken out first. Nothing is cached, so each call builds a
 * fresh string and a language switch needs only another call.
 */
#include "PrivacyPolicy.h"

#include "l10n/Format.h"
#include "l10n/Locale.h"

namespace zelvo {

namespace {

// Adjacent literals join into one string, so the line breaks on screen are the \n escapes alone,
// not the ends of the source lines. {{ADS}} stands directly before the next heading with no break
// of its own: once it is removed, exactly one blank line remains between the two sections. Text
// put in its place would have to end with its own blank line.
const char kEnglish[] =
    "Zelvonet is a proxy / VPN client. It connects through configurations that you add yourself, "
    "or through free configurations that the app provides. This policy explains what the app "
    "collects and what it does not.\n"
    "\n"
    "WHAT WE DO NOT COLLECT\n"
    "• No browsing logs: we never record the sites or apps you use, your DNS queries or the "
    "contents of your traffic.\n"
    "• No account and no personal data are needed to use the app.\n"
    "• Your configurations stay on your device and are never uploaded.\n"
    "\n"
    "ANONYMOUS ANALYTICS\n"
    "The app sends anonymous statistics that do not identify you, such as install counts and "
    "daily or monthly active counts, with coarse details such as the app version and country.\n"
    "\n"
    "FREE CONFIGURATIONS\n"
    "When you use the free servers, the app fetches a rotating set of free configurations from "
    "our server. No browsing history or traffic is sent with that request.\n"
    "\n"
    "{{ADS}}"
    "DATA STAYS ON YOUR DEVICE\n"
    "Your configurations, subscriptions and settings are stored locally on your device, and you "
    "can remove them in the app at any time.\n"
    "\n"
    "CHILDREN\n"
    "The app is not directed at children.\n"
    "\n"
    "CHANGES\n"
    "This policy may change from time to time. Continuing to use the app means that you accept "
    "the policy in effect.\n"
    "\n"
    "CONTACT\n"
    "For questions about privacy, please reach us through the support channel of the app's store "
    "listing.";

// This text gets no placeholder replacement, so a {{...}} marker written here would reach the
// reader as it stands. A section changed in one language has to be changed in the other by hand,
// since nothing ties the two together.
const char kPersian[] =
    "Zelvonet یک برنامهٔ پراکسی / VPN است که از کانفیگ‌هایی که خودتان اضافه می‌کنید یا کانفیگ‌های "
    "رایگانی که برنامه فراهم می‌کند استفاده می‌کند. این سیاست توضیح می‌دهد چه چیزی جمع‌آوری می‌شود و "
    "چه چیزی نه.\n"
    "\n"
    "آنچه جمع‌آوری نمی‌کنیم\n"
    "• هیچ گزارشی از وب‌گردی شما ثبت نمی‌شود: نه سایت‌ها و برنامه‌ها، نه درخواست‌های DNS و نه محتوای "
    "ترافیک.\n"
    "• برای استفاده از برنامه به حساب کاربری یا اطلاعات شخصی نیازی نیست.\n"
    "• کانفیگ‌های شما روی دستگاه خودتان می‌ماند و هرگز بارگذاری نمی‌شود.\n"
    "\n"
    "آمار ناشناس\n"
    "برنامه آماری ناشناس و غیرقابل شناسایی می‌فرستد، مانند تعداد نصب و کاربران فعال روزانه یا ماهانه، "
    "همراه با جزئیات کلی مانند نسخهٔ برنامه و کشور.\n"
    "\n"
    "کانفیگ‌های رایگان\n"
    "وقتی از سرورهای رایگان استفاده می‌کنید، برنامه مجموعه‌ای چرخشی از کانفیگ‌های رایگان را از سرور ما "
    "دریافت می‌کند؛ هیچ سابقهٔ وب‌گردی یا ترافیکی همراه آن فرستاده نمی‌شود.\n"
    "\n"
    "تبلیغات\n"
    "سرورهای رایگان با تبلیغات کوتاه تمام‌صفحه‌ای پشتیبانی می‌شوند که هنگام اتصال با یک کانفیگ رایگان "
    "نمایش داده می‌شوند. این تبلیغات از طریق سرویس‌های تبلیغاتی موبایل Google و شرکای آن ارائه می‌شوند "
    "که ممکن است داده‌های محدودی مانند شناسهٔ تبلیغاتی و موقعیت تقریبی را پردازش کنند.\n"
    "\n"
    "اشخاص ثالث\n"
    "• Google AdMob و Google Ad Manager برای تبلیغات؛ برای جزئیات، صفحهٔ سیاست حریم خصوصی Google را "
    "ببینید.\n"
    "\n"
    "داده‌ها روی دستگاه شما می‌مانند\n"
    "کانفیگ‌ها، اشتراک‌ها و تنظیمات شما فقط روی دستگاه ذخیره می‌شوند و هر زمان بخواهید می‌توانید آن‌ها "
    "را در برنامه حذف کنید.\n"
    "\n"
    "کودکان\n"
    "این برنامه برای کودکان طراحی نشده است.\n"
    "\n"
    "تغییرات\n"
    "این سیاست ممکن است تغییر کند. ادامهٔ استفاده از برنامه به معنای پذیرش سیاست جاری است.\n"
    "\n"
    "تماس\n"
    "برای پرسش‌های مربوط به حریم خصوصی، از راه پشتیبانی صفحهٔ برنامه در فروشگاه با ما تماس بگیرید.";

} // namespace

QString privacyPolicyText(const QString &locale)
{
    // Only the language decides, and whatever is not Persian falls through to English. Both texts
    // go through fromUtf8 because they hold characters outside Latin-1, such as the Persian
    // letters, or outside ASCII, such as the bullets.
    if (languageOfLocaleName(locale) == QLatin1String("fa"))
        return withBaseDirection(QString::fromUtf8(kPersian), locale);
    // This desktop app shows no ads: the ads section is left out.
    return QString::fromUtf8(kEnglish).replace(QStringLiteral("{{ADS}}"), QString());
}

} // namespace zelvo

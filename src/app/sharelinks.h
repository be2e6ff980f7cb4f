// The links of the "Share on X" and "Share on Facebook" buttons.
#pragma once

#include <QString>

// The product name in lower case with every blank replaced by "-": "Quorvane Pro" gives
// "quorvane-pro".
QString productSlug(const QString &product);

// The program's page on the maker's web site: "https://" + host + "/software/" + slug + "/".
QString programPageAddress(const QString &product, const QString &webHost);

// Encodes `text` for a query value, character by character: letters A-Z and a-z, digits and
// ! $ ' ( ) * - . _ @ are kept, a blank becomes "+", any other character below 128 becomes "%XX",
// and a character from 128 up becomes its UTF-8 bytes as "%XX" each (upper-case hexadecimal). A
// surrogate pair is one character; a lone surrogate is encoded as U+FFFD.
QString shareUrlEncode(const QString &text);

// "I've just run a RAM test on my computer. Max Speed: " + the maximum speed, followed by
// " Bandwidth: " + the bandwidth unless the bandwidth label reads "Not tested".
QString xShareText(const QString &maxSpeed, const QString &bandwidth);

// "https://" + xHost + "/share/?url=" + encoded page + "&text=" + encoded text + "&via=drellin".
QString xShareLink(const QString &page, const QString &text, const QString &xHost);

// "https://" + facebookHost + "/sharer.php?u=" + encoded page.
QString facebookShareLink(const QString &page, const QString &facebookHost);

// The share pages' hosts chosen when the program was built.
QString xShareHost();
QString facebookShareHost();

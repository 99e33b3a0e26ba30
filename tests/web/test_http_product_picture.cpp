/*
 * Tests how the product page URL is built, how the picture URL is cut from page text, how a
 * product picture is fetched through a local simulator, and how environment variables override the
 * host URLs. The pure functions are checked on literal strings. Each fetch test starts a fresh
 * simulator and reads back the requests it recorded, so both the item page request and the picture
 * request can be inspected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text/code_page.h"
#include "tools/product_pictures.h"
#include "tools/simulator.h"
#include "web/product_picture.h"
#include "web/settings.h"

using namespace korvalo;

TEST(ProductPicture, PageUrlTrimsAndEncodesTheId) {
    EXPECT_EQ(productPageUrl("  123456 ", "https://item.taobao.com"),
              "https://item.taobao.com/item.htm?&id=123456");
    // The leading and trailing GBK byte sequences are removed by the trim, while the inner space,
    // & and = are percent-encoded as %20, %26 and %3D, so the id cannot add query parameters.
    EXPECT_EQ(productPageUrl(utf8ToGbk("\xE3\x80\x80"
                                       "12 3&x=1\xE3\x80\x80"),
                             "http://127.0.0.1:9"),
              "http://127.0.0.1:9/item.htm?&id=12%203%26x%3D1");
}

TEST(ProductPicture, PictureUrlIsCutFromThePageWithThePagesScheme) {
    const Text page = "<div><img data-src=\"//img.example.com/i1/abc.jpg_50x50.jpg\"></div>";
    // The cut runs from the "//" after data-src=" up to the _50x50.jpg marker, so
    // "//img.example.com/i1/abc.jpg" gets the page URL's "http:" put in front of it.
    EXPECT_EQ(pictureUrlOfPage(page, "http://item.example.com/item.htm?&id=1"),
              "http://img.example.com/i1/abc.jpg");
    EXPECT_EQ(pictureUrlOfPage(page, "https://item.example.com/item.htm?&id=1"),
              "https://img.example.com/i1/abc.jpg");
    // If either marker is missing, or the page is empty, the result is the page's scheme and colon
    // alone, not an empty string.
    EXPECT_EQ(pictureUrlOfPage("<img data-src=\"//x/abc.jpg\">", "https://a/"), "https:");
    EXPECT_EQ(pictureUrlOfPage("_50x50.jpg <img src=\"//x/a\">", "https://a/"), "https:");
    EXPECT_EQ(pictureUrlOfPage("", "http://a/"), "http:");
}

class ProductPictureFetch : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    sim::Simulator sim;
};

TEST_F(ProductPictureFetch, BringsTheFullSizePictureOfTheProduct) {
    const Bytes picture = fetchProductPicture(" 5551234 ", sim.baseUrl());
    EXPECT_EQ(picture, sim::productPicturePng("5551234"));
    ASSERT_TRUE(sim.state().lastRequest("/item.htm"));
    EXPECT_EQ(sim.state().lastRequest("/item.htm")->query, "&id=5551234");
    // The picture goes out with no cookies and no extra header lines.
    const auto pictureRequest = sim.state().lastRequest("/pic/5551234.png");
    ASSERT_TRUE(pictureRequest);
    EXPECT_FALSE(pictureRequest->hasHeader("Cookie"));
    EXPECT_FALSE(pictureRequest->hasHeader("Referer"));
    EXPECT_NE(fetchProductPicture("777", sim.baseUrl()), picture);
}

TEST_F(ProductPictureFetch, BrokenPagesAndFailuresGiveNoPicture) {
    EXPECT_EQ(fetchProductPicture("nopic", sim.baseUrl()), "");
    EXPECT_EQ(fetchProductPicture("noend", sim.baseUrl()), "");
    sim.state().setSwitches({.errorStatus = 500});
    EXPECT_EQ(fetchProductPicture("123", sim.baseUrl()), "");
    sim.state().setSwitches({});
    const std::string closed = "http://127.0.0.1:" + std::to_string(sim::closedLoopbackPort());
    EXPECT_EQ(fetchProductPicture("123", closed), "");

    // Clearing first means the empty-request check below sees only what the blank-id call sent.
    sim.state().clearRequests();
    EXPECT_EQ(fetchProductPicture(" \xA1\xA1 ", sim.baseUrl()), "");
    EXPECT_TRUE(sim.state().requests().empty()) << "a blank id fetches nothing";
}

TEST(HostSettings, EnvironmentOverridesTheRealHosts) {
    unsetenv(kPlatformUrlVariable);
    unsetenv(kItemUrlVariable);
    EXPECT_EQ(platformUrl(), "https://subway.simba.taobao.com");
    EXPECT_EQ(itemUrl(), "https://item.taobao.com");

    setenv(kPlatformUrlVariable, " http://127.0.0.1:8080/ ", 1);
    setenv(kItemUrlVariable, "item.example.com", 1);
    EXPECT_EQ(platformUrl(), "http://127.0.0.1:8080");
    EXPECT_EQ(itemUrl(), "https://item.example.com");

    // A value of only spaces counts as unset. Both variables are removed at the end so later tests
    // see the defaults.
    setenv(kItemUrlVariable, "  ", 1);
    EXPECT_EQ(itemUrl(), "https://item.taobao.com");
    unsetenv(kPlatformUrlVariable);
    unsetenv(kItemUrlVariable);
}

/*
 * Strips links to outside files from an opened presentation. cutLinks gathers every slide, each
 * slide's notes page and every master page, then hands each page to a LinkCutter, which walks its
 * shapes and recurses into groups. An embedded object that is linked is removed and, when it
 * carries a Graphic, a new picture shape is put in its place at the same position and size. A
 * picture whose graphic's OriginURL points outside the document is removed outright. The whole
 * walk runs as one engine call under the call limit, so a failure or overrun surfaces through
 * engine.call with the given failure text.
 */
#include "engine/EngineLinks.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPages.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XMasterPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/embed/XEmbeddedObject.hpp>
#include <com/sun/star/embed/XLinkageSupport.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/presentation/XPresentationPage.hpp>
#include <vector>

namespace orv {

using namespace css;
using uno::Reference;
using uno::UNO_QUERY;
using uno::UNO_QUERY_THROW;

namespace {

// Yields an empty string when the set is null, lacks the property, or holds a value that is not a
// string; an empty value makes isOutsideLink answer false.
rtl::OUString stringProperty(const Reference<beans::XPropertySet>& props, const char* name) {
    rtl::OUString value;
    if (props.is() &&
        props->getPropertySetInfo()->hasPropertyByName(rtl::OUString::createFromAscii(name)))
        props->getPropertyValue(rtl::OUString::createFromAscii(name)) >>= value;
    return value;
}

// A link to a place outside the document; the document's own parts are named with internal
// schemes.
bool isOutsideLink(const rtl::OUString& url) {
    return !url.isEmpty() && !url.startsWithIgnoreAsciiCase("vnd.sun.star.") &&
           !url.startsWithIgnoreAsciiCase("private:") && !url.startsWithIgnoreAsciiCase("data:");
}

bool isLinkedObject(const Reference<beans::XPropertySet>& props) {
    // Either test suffices: a LinkURL to an outside place, or an embedded object whose linkage
    // interface says it is a link; an object without that interface counts as not linked.
    if (isOutsideLink(stringProperty(props, "LinkURL")))
        return true;
    if (!props->getPropertySetInfo()->hasPropertyByName("EmbeddedObject"))
        return false;
    Reference<embed::XLinkageSupport> linkage(props->getPropertyValue("EmbeddedObject"), UNO_QUERY);
    return linkage.is() && linkage->isLink();
}

bool isLinkedPicture(const Reference<beans::XPropertySet>& props) {
    if (!props->getPropertySetInfo()->hasPropertyByName("Graphic"))
        return false;
    // A shape without a graphic, or a graphic without a property set, gives an empty OriginURL, so
    // the picture is kept.
    const Reference<beans::XPropertySet> graphic(props->getPropertyValue("Graphic"), UNO_QUERY);
    return isOutsideLink(stringProperty(graphic, "OriginURL"));
}

// Holds the document's service factory, which creates the replacement picture shapes; construction
// throws when the document is not a service factory.
class LinkCutter {
public:
    explicit LinkCutter(const Reference<lang::XComponent>& document)
        : m_factory(document, UNO_QUERY_THROW) {}

    // Recurses into a group as soon as it meets one, so nesting of any depth is covered; shapes
    // that are neither groups, linked objects nor linked pictures are left as they are.
    void cutIn(const Reference<drawing::XShapes>& shapes) {
        // Backwards: shapes are taken out and put in while the walk goes on.
        for (sal_Int32 i = shapes->getCount() - 1; i >= 0; --i) {
            const Reference<drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY);
            // Elements that are not shapes, or that lack service info or properties, are skipped
            // rather than failing the walk.
            if (!shape.is())
                continue;
            const Reference<lang::XServiceInfo> info(shape, UNO_QUERY);
            const Reference<beans::XPropertySet> props(shape, UNO_QUERY);
            if (!info.is() || !props.is())
                continue;
            if (info->supportsService("com.sun.star.drawing.GroupShape")) {
                cutIn(Reference<drawing::XShapes>(shape, UNO_QUERY_THROW));
            } else if (info->supportsService("com.sun.star.drawing.OLE2Shape") &&
                       isLinkedObject(props)) {
                // After a removal or replacement the loop only visits indices below i, so the
                // changed part of the container is never walked again.
                replaceByPicture(shapes, shape, props);
            } else if (info->supportsService("com.sun.star.drawing.GraphicObjectShape") &&
                       isLinkedPicture(props)) {
                shapes->remove(shape);
            }
        }
    }

private:
    // The object's stored picture in its place, the link gone with the object.
    void replaceByPicture(const Reference<drawing::XShapes>& shapes,
                          const Reference<drawing::XShape>& shape,
                          const Reference<beans::XPropertySet>& props) {
        Reference<graphic::XGraphic> picture;
        if (props->getPropertySetInfo()->hasPropertyByName("Graphic"))
            props->getPropertyValue("Graphic") >>= picture;
        // Position and size are read before the shape is removed, so the replacement can take the
        // same rectangle.
        const awt::Point position = shape->getPosition();
        const awt::Size size = shape->getSize();
        shapes->remove(shape);
        // Without a stored picture the object is only removed and nothing takes its place.
        if (!picture.is())
            return;
        const Reference<drawing::XShape> replacement(
            m_factory->createInstance("com.sun.star.drawing.GraphicObjectShape"), UNO_QUERY_THROW);
        shapes->add(replacement);
        replacement->setPosition(position);
        replacement->setSize(size);
        Reference<beans::XPropertySet>(replacement, UNO_QUERY_THROW)
            ->setPropertyValue("Graphic", uno::Any(picture));
    }

    Reference<lang::XMultiServiceFactory> m_factory;
};

} // namespace

// The page list is built first and cut afterwards, all inside one engine call, so a single call
// limit bounds the whole walk.
void cutLinks(Engine& engine, const Reference<lang::XComponent>& document, const QString& failure) {
    engine.call(engine.options().callLimit, failure, [&] {
        LinkCutter cutter(document);
        std::vector<Reference<drawing::XShapes>> pages;
        const Reference<drawing::XDrawPages> slides =
            Reference<drawing::XDrawPagesSupplier>(document, UNO_QUERY_THROW)->getDrawPages();
        for (sal_Int32 i = 0; i < slides->getCount(); ++i) {
            pages.emplace_back(slides->getByIndex(i), UNO_QUERY_THROW);
            // Notes are collected only for presentation pages that have a notes page; a notes page
            // that is not a shape container is stored as null and skipped at the end.
            if (Reference<presentation::XPresentationPage> slide(pages.back(), UNO_QUERY);
                slide.is() && slide->getNotesPage().is())
                pages.emplace_back(slide->getNotesPage(), UNO_QUERY);
        }
        // Master pages are optional: a document without the supplier adds none, while each master
        // found must be a shape container or the query throws.
        if (Reference<drawing::XMasterPagesSupplier> masters(document, UNO_QUERY); masters.is()) {
            const Reference<drawing::XDrawPages> all = masters->getMasterPages();
            for (sal_Int32 i = 0; i < all->getCount(); ++i)
                pages.emplace_back(all->getByIndex(i), UNO_QUERY_THROW);
        }
        for (const Reference<drawing::XShapes>& page : pages)
            if (page.is())
                cutter.cutIn(page);
    });
}

} // namespace orv

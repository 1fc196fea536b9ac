"""What a screen reader finds in the real window: the device list named after its panel, the
two boxes named after their labels, and labelled by them."""

import unittest

import pyatspi

import harness


class ScreenReaderTest(harness.AppTestCase):
    def test_the_device_list_is_named_after_its_panel(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", chip)])
        app.wait_rows(1)
        trees = [a for a in harness.walk(app.window()) if a.getRole() == pyatspi.ROLE_TREE]
        self.assertEqual([tree.name for tree in trees], ["Vorhandene Geräte"])

    def test_the_boxes_are_named_and_labelled_by_their_labels(self):
        chip = self.image("FT232R", "1209", "0001", "Muster GmbH", "Muster Adapter", "MU000001")
        app = self.launch([("FT232R", chip)])
        app.wait_rows(1)
        boxes = app.boxes()
        self.assertEqual([box.name for box in boxes], ["Vendor ID", "Product ID"])
        for box in boxes:
            labels = app.related(box, pyatspi.RELATION_LABELLED_BY)
            self.assertEqual([(label.getRole(), label.name) for label in labels],
                             [(pyatspi.ROLE_LABEL, box.name)])

        # The names stay when the boxes show a chip's IDs.
        app.click_row(0)
        harness.wait_for(lambda: app.box_under("Product ID") == "0001", what="the chip's IDs")
        self.assertEqual([box.name for box in app.boxes()], ["Vendor ID", "Product ID"])


if __name__ == "__main__":
    unittest.main(verbosity=2)

#pragma once

class QTreeWidget;

// Gives every row of the results list, present and future, the same height and keeps it
// in the list's "defaultRowHeight" property for whoever draws the rows.
void setDefaultRowHeight(QTreeWidget* list, int height);

#pragma once

// Keeps the undo history of a parameter tree within its undo manager's limits. The tree
// records every parameter change, host automation included, as an undo action, and nothing
// closes a transaction, so the history would be one transaction growing for as long as the
// plug-in runs: the manager trims only whole transactions. Each change here starts a
// transaction of its own, so the manager keeps no more than its unit limit (or its minimum
// number of transactions) and drops the oldest. Runs where the tree changes (message thread).

#include <juce_data_structures/juce_data_structures.h>

class UndoHistoryLimit : private juce::ValueTree::Listener
{
public:
    // The listener stays with `tree` when it is assigned another state.
    UndoHistoryLimit (juce::ValueTree& tree, juce::UndoManager& manager) : watched (tree), undo (manager)
    {
        watched.addListener (this);
    }

    ~UndoHistoryLimit() override { watched.removeListener (this); }

private:
    // Called while the manager performs the change, before it files it: the change opens the
    // new transaction.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { undo.beginNewTransaction(); }

    juce::ValueTree& watched;
    juce::UndoManager& undo;

    JUCE_DECLARE_NON_COPYABLE (UndoHistoryLimit)
};
